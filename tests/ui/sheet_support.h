#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "ui/config_dialog.h"
#include "ui/file_choosers.h"
#include "ui/prompts.h"
#include "window_fixture.h"

namespace quillmoor::test {

// The user profile the sheet keeps its position in.
inline std::unique_ptr<QSettings> sheetProfile() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("quillmoor"), QStringLiteral("quillmoor"));
}

inline QString storedSheetPosition() {
    return sheetProfile()->value(QStringLiteral("Quillmoor/ConfigDlg")).toString();
}

// A working directory of its own, prompts answered by the log, and the choosers behind "..."
// answered by the test; all put back afterwards.
class SheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedPrompts_ = ui::prompts();
        savedChoosers_ = ui::fileChoosers();
        prompts.install();
        ui::fileChoosers().openFile = [this](QWidget*, const QString& start, const QString& suffix,
                                             const QString& filters) {
            openFileCalls.push_back({start, suffix, filters});
            return openFileAnswer;
        };
        ui::fileChoosers().choosePath = [this](QWidget*, const QString& initial) {
            choosePathCalls.push_back(initial);
            return choosePathAnswer;
        };
        previousDirectory_ = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        sheetProfile()->remove(QStringLiteral("Quillmoor/ConfigDlg"));
    }

    void TearDown() override {
        std::filesystem::current_path(previousDirectory_);
        ui::prompts() = savedPrompts_;
        ui::fileChoosers() = savedChoosers_;
    }

    // Runs the sheet modally with the body inside its event loop; a body that leaves the
    // sheet open fails the test and the sheet is cancelled.
    int run(ui::CConfigDialog& sheet, const std::function<void()>& body) {
        QTimer::singleShot(0, &sheet, [&] {
            body();
            if (sheet.isVisible()) {
                ADD_FAILURE() << "the sheet was left open";
                sheet.reject();
            }
        });
        return sheet.exec();
    }

    static QPushButton* okButton(const ui::CConfigDialog& sheet) {
        return sheet.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    }

    struct OpenFileCall {
        QString start, suffix, filters;
    };

    TempDir dir;
    PromptLog prompts;
    core::Settings copy;
    std::vector<OpenFileCall> openFileCalls;
    std::optional<QString> openFileAnswer;
    std::vector<QString> choosePathCalls;
    std::optional<QString> choosePathAnswer;

private:
    ui::Prompts savedPrompts_;
    ui::FileChoosers savedChoosers_;
    std::filesystem::path previousDirectory_;
};

}  // namespace quillmoor::test
