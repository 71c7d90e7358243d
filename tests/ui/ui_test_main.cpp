#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <cstdlib>
#include <unistd.h>
#include <string>

int main(int argc, char** argv) {
    // No display in CI; test discovery runs the binary without the tests' environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Profiles of window placements never go to the user's own configuration directory, and
    // each test process has its own: ctest runs tests side by side, and they write the profile.
    QByteArray base = qgetenv("XDG_CONFIG_HOME");
    if (base.isEmpty()) {
        base = QDir::tempPath().toUtf8() + "/quillmoor-ui-tests";
    }
    const QByteArray own = base + "/process-" + QByteArray::number(static_cast<qint64>(getpid()));
    qputenv("XDG_CONFIG_HOME", own);
    setenv("TZ", "UTC", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    QDir(QString::fromUtf8(own)).removeRecursively();
    return result;
}
