/*
 * Launches outside applications for a group's file items and for the help page. A file's extension
 * picks a desktop type, and that type picks an open command. When no application opens the type,
 * the text type's command is used after the user agrees. The command and the resolved path go
 * through buildCommandLine to the starter, whose error text is shown as a warning. The default
 * starter checks that the program can be found before starting it detached with no input.
 */
#include "ui/file_viewer.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstring>

#include "core/group_directory.h"
#include "ui/prompts.h"

namespace quillmoor::ui {

namespace {

using core::PathExists;
using core::WorkingDirectory;

// The dot is kept and case is unchanged, so "a.TXT" gives ".TXT"; a name with no dot is returned
// whole and then looked up as it stands.
std::string extensionOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot);
}

}  // namespace

FileViewer::FileViewer(const Associations& associations, QWidget* parent, Environment environment,
                       Starter starter)
    : associations_(associations),
      parent_(parent),
      environment_(std::move(environment)),
      starter_(std::move(starter)) {}

FileViewer::Starter FileViewer::startDetached() {
    return [](const std::vector<std::string>& arguments, std::string& error) {
        // An empty list has no program, so the C library's text for ENOENT is reported, as for a
        // missing file.
        if (arguments.empty()) {
            error = std::strerror(ENOENT);
            return false;
        }
        const QString program = QString::fromStdString(arguments.front());
        // A program is accepted when the search path finds it, or when it contains '/' and that
        // path exists; anything else is refused before QProcess is asked.
        if (QStandardPaths::findExecutable(program).isEmpty() &&
            !(program.contains(QLatin1Char('/')) && PathExists(arguments.front()))) {
            error = std::strerror(ENOENT);
            return false;
        }
        QStringList rest;
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            rest << QString::fromStdString(arguments[i]);
        }
        QProcess process;
        process.setProgram(program);
        process.setArguments(rest);
        // Standard input comes from the null device, so the detached program never reads this
        // process's input.
        process.setStandardInputFile(QProcess::nullDevice());
        if (!process.startDetached()) {
            error = process.errorString().toStdString();
            return false;
        }
        return true;
    };
}

std::string FileViewer::viewPath(const std::string& outputDir, const std::string& groupName,
                                 const std::string& fileName) {
    // The last character is the separator the settings keep on OutputDir, so "out/" becomes "out"
    // and then "<cwd>/out" because it is relative.
    std::string directory = outputDir.empty() ? std::string() : outputDir.substr(0, outputDir.size() - 1);
    if (!directory.empty() && directory.front() != '/') {
        directory = WorkingDirectory() + "/" + directory;
    }
    // An empty or missing directory falls back to the working directory; "/gone/" with group "g"
    // and file "f" gives "<cwd>/g/f".
    if (directory.empty() || !PathExists(directory)) {
        directory = WorkingDirectory();
    }
    return directory + "/" + groupName + "/" + fileName;
}

void FileViewer::viewFile(const std::string& outputDir, const std::string& groupName,
                          const std::string& fileName) {
    std::string type = associations_.typeFor(extensionOf(fileName));
    std::string command = type.empty() ? std::string() : associations_.openCommand(type);
    if (command.empty()) {
        // A type no application opens is treated like no type at all.
        type = associations_.typeFor(".txt");
        command = type.empty() ? std::string() : associations_.openCommand(type);
        // With no opener for text files either, viewing ends silently without asking.
        if (command.empty()) {
            return;
        }
        if (!prompts().question(parent_, QStringLiteral("Viewing File"),
                                QStringLiteral("No Application is associated with this file "
                                               "type.\nWould you like to view it in the default "
                                               "text editor?"))) {
            return;
        }
    }
    start(command, viewPath(outputDir, groupName, fileName));
}

void FileViewer::openHelp(const std::string& installedHelp) {
    const std::string type = associations_.typeFor(".html");
    const std::string command = type.empty() ? std::string() : associations_.openCommand(type);
    if (command.empty()) {
        prompts().plain(parent_, QStringLiteral("Quillmoor Help"),
                        QStringLiteral("No HTML Browser is installed.\nSorry Help is not available"));
        return;
    }
    std::string path = WorkingDirectory() + "/help/help.html";
    // The installed copy replaces the local path only when it is non-empty; otherwise the missing
    // local path is still passed on.
    if (!PathExists(path) && !installedHelp.empty()) {
        path = installedHelp;
    }
    start(command, path);
}

void FileViewer::start(const std::string& command, const std::string& path) {
    std::string error;
    // The command is expanded with the path and this viewer's environment into an argument list; a
    // failed start shows the starter's error text.
    if (!starter_(buildCommandLine(command, path, environment_), error)) {
        prompts().warning(parent_, QStringLiteral("System Error"), QString::fromStdString(error));
    }
}

}  // namespace quillmoor::ui
