#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/command_line.h"
#include "ui/desktop_associations.h"

class QWidget;

namespace quillmoor::ui {

// Opens downloaded files and the help page with the applications the desktop associates with
// their types. Commands start detached, with an argument list and never through a shell.
class FileViewer {
public:
    // Starts the arguments as a process without waiting; false with the system's text for
    // the error when it cannot start.
    using Starter = std::function<bool(const std::vector<std::string>& arguments,
                                       std::string& error)>;

    FileViewer(const Associations& associations, QWidget* parent,
               Environment environment = processEnvironment(), Starter starter = startDetached());

    // Views a file item of a group.
    void viewFile(const std::string& outputDir, const std::string& groupName,
                  const std::string& fileName);
    // Opens help/help.html below the working directory, or the installed copy when the
    // working directory has none.
    void openHelp(const std::string& installedHelp);

    // The path a file item of a group stands for: OutputDir without its last character,
    // made absolute below the working directory, or the working directory itself when that
    // is empty or names nothing.
    static std::string viewPath(const std::string& outputDir, const std::string& groupName,
                                const std::string& fileName);

    static Starter startDetached();

private:
    void start(const std::string& command, const std::string& path);

    const Associations& associations_;
    QWidget* parent_;
    Environment environment_;
    Starter starter_;
};

}  // namespace quillmoor::ui
