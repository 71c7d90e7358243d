/*
 * Names the Qt application, picks an icon theme, then shows the main dialog and runs the event
 * loop.
 */
#include <QApplication>

#include "ui/main_dialog.h"
#include "ui/pictures.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillmoor"));
    QApplication::setDesktopFileName(QStringLiteral("quillmoor"));
    quillmoor::ui::useAnIconTheme();
    quillmoor::ui::CMainDialog window;
    window.show();
    return QApplication::exec();
}
