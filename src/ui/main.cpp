#include <QApplication>

#include "ui/main_dialog.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    quillmoor::ui::CMainDialog window;
    return window.exec();
}
