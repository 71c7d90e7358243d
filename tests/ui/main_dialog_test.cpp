#include "ui/main_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace quillmoor::ui {
namespace {

TEST(MainDialog, OpensWithTheProgramCaption) {
    CMainDialog window;
    window.show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle().toStdString(),
              "Quillmoor v1.31 - Fire & Forget Binary Downloading");
}

}  // namespace
}  // namespace quillmoor::ui

int main(int argc, char** argv) {
    // No display in CI; test discovery runs the binary without the tests' environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
