#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "grouplist/download_list_edits.h"
#include "grouplist/groups_file.h"
#include "grouplist/ui/dialog_prompts.h"
#include "support/temp_dir.h"

namespace quillmoor::grouplist::ui {

// Message boxes and beeps, recorded instead of shown.
struct PromptLog {
    std::vector<std::string> warnings;
    std::vector<std::string> stops;
    int beeps = 0;
    DialogPrompts saved = dialogPrompts();

    ~PromptLog() { dialogPrompts() = saved; }
    void install() {
        dialogPrompts().warning = [this](const QString& text) {
            warnings.push_back(text.toStdString());
        };
        dialogPrompts().stop = [this](QWidget*, const QString& text) {
            stops.push_back(text.toStdString());
        };
        dialogPrompts().beep = [this] { ++beeps; };
    }
};

template <typename T>
T* child(QObject* parent, const char* name) {
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

inline QPushButton* buttonCalled(QWidget* parent, const QString& text) {
    for (auto* button : parent->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// Processes events until the condition holds; false after the timeout.
inline bool settle(const std::function<bool()>& condition, int timeoutMs = 10000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// Runs `body` on the next modal dialog of the kind that opens, from inside its event loop.
template <typename Dialog>
void onNextModal(std::function<void(Dialog*)> body, int delayMs = 0) {
    QTimer::singleShot(delayMs, [body] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            body(dialog);
        } else {
            onNextModal<Dialog>(body, 10);
        }
    });
}

// A download list with one server and its groups, a working directory for its groups file.
class DialogTest : public ::testing::Test {
protected:
    static constexpr const char* kServer = "news.example.com";

    void SetUp() override {
        prompts.install();
        addNewServer(settings, kServer, "", "");
        server = settings.findServer(kServer);
    }
    void addGroups(const std::string& names) { addNewGroups(*server, names, 0, 25); }
    // A group as it stands, capitals and all, as a renamed one may be.
    void addGroupAsIs(const std::string& name) {
        auto group = std::make_unique<core::GroupEntry>();
        group->name = name;
        core::AddGroup(*server, std::move(group));
    }
    void storeGroupsFile(const std::string& text) {
        test::writeFile(groupsFilePath(dir.path(), kServer), text);
    }

    PromptLog prompts;
    core::Settings settings;
    core::ServerEntry* server = nullptr;
    test::TempDir dir;
};

}  // namespace quillmoor::grouplist::ui
