/*
 * Runs the download-list commands of quillmoor-harvest without the desktop program.
 * runSetupCommand picks one by argv[1]; --add-server and --add-group read the configuration file
 * in the current directory with loadSettings, change it through the grouplist helpers and write it
 * back with saveSettings, while --list only reads it. Problems are printed through complain, and
 * each command gives kSetupDone, kSetupRefused when the list refuses the change, or kSetupFailed
 * for bad arguments or a file that cannot be read or written. The password of a new server is read
 * with echo off on a terminal, and restoreTerminalAndQuit puts the terminal back if Ctrl+C arrives
 * meanwhile.
 */
#include "cli/harvest_setup.h"

#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "core/configuration.h"
#include "core/settings.h"
#include "grouplist/download_list_edits.h"

namespace quillmoor::cli {

namespace {

// --add-group uses these when --cull or --next is absent.
constexpr std::int32_t kDefaultCullSize = 25;  // as "Add New Group(s)" offers them
constexpr std::int32_t kDefaultNextArticle = 0;

void complain(const std::string& text) {
    std::fprintf(stderr, "quillmoor-harvest: %s\n", text.c_str());
}

// Reads the download list. A missing file gives an empty one when `mayBeMissing`; a file that
// is there but cannot be read is never taken for an empty list, or writing would lose it.
bool loadSettings(core::Settings& settings, bool mayBeMissing) {
    if (core::ReadConfiguration(settings, core::kConfigurationFileName)) {
        return true;
    }
    struct stat info {};
    // Only "no such file" counts as missing: a stat failure for another reason, or a file that
    // exists but ReadConfiguration rejects, is an error. --add-server passes true; --add-group and
    // --list pass false.
    if (mayBeMissing && ::stat(core::kConfigurationFileName, &info) != 0 && errno == ENOENT) {
        return true;
    }
    complain(std::string("cannot read ") + core::kConfigurationFileName +
             " in the current directory.");
    return false;
}

bool saveSettings(const core::Settings& settings) {
    if (core::WriteConfiguration(settings, core::kConfigurationFileName)) {
        return true;
    }
    complain(std::string("cannot write ") + core::kConfigurationFileName +
             "; the download list is unchanged.");
    return false;
}

// The terminal settings to put back when Ctrl+C arrives while the password is typed.
termios savedTerminal;

// Runs as a SIGINT handler, so it keeps to tcsetattr, write and _exit; savedTerminal is global
// because a handler receives only the signal number.
void restoreTerminalAndQuit(int) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    if (::write(STDERR_FILENO, "\n", 1) < 0) {
        // Nothing to be done: the program ends either way.
    }
    ::_exit(kSetupRefused);
}

// One answer from the standard input, asked on the standard error stream. A secret answer is
// not echoed when the input is a terminal; from a pipe it is read as it comes.
std::string ask(const char* prompt, bool secret) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    // Echo is hidden only for a secret answer, on a terminal, and when the current terminal
    // settings could be saved to put back.
    const bool hide =
        secret && ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
    struct sigaction previous {};
    if (hide) {
        struct sigaction restore {};
        // While echo is off, Ctrl+C goes to restoreTerminalAndQuit instead of leaving the terminal
        // silent; the earlier action is put back once the line is read.
        restore.sa_handler = restoreTerminalAndQuit;
        ::sigaction(SIGINT, &restore, &previous);
        // Echo is switched off with TCSAFLUSH, which drops input typed before the prompt so it
        // cannot become part of the password.
        termios quiet = savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string answer;
    // At end of input the answer stays empty.
    std::getline(std::cin, answer);
    if (hide) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        ::sigaction(SIGINT, &previous, nullptr);
        // Stands in for the newline that the hidden typing did not echo.
        std::fputc('\n', stderr);
    }
    // A line ending in CR LF loses its CR as well: "secret\r" becomes "secret".
    if (!answer.empty() && answer.back() == '\r') {
        answer.pop_back();
    }
    return answer;
}

int addServerCommand(const std::string& address) {
    if (address.empty()) {
        complain("--add-server needs a server address.");
        return kSetupFailed;
    }
    core::Settings settings;
    if (!loadSettings(settings, true)) {
        return kSetupFailed;
    }
    // Refused before the credentials are asked for.
    if (settings.findServer(address)) {
        complain(grouplist::serverExistsMessage(address));
        return kSetupRefused;
    }
    const std::string userName = ask("User name (empty for none): ", false);
    // With no user name the password is not asked for and stays empty.
    const std::string password = userName.empty() ? std::string() : ask("Password: ", true);
    // The result is checked again, and anything but Added is reported as an existing server.
    if (grouplist::addNewServer(settings, address, userName, password) !=
        grouplist::NewServerResult::Added) {
        complain(grouplist::serverExistsMessage(address));
        return kSetupRefused;
    }
    if (!saveSettings(settings)) {
        return kSetupFailed;
    }
    // Prints the address of the last server entry, as stored.
    std::printf("Added server %s.\n", settings.servers.back()->address.c_str());
    return kSetupDone;
}

// A whole argument as a 32-bit integer, as the dialogs' fields take one.
// A number within 32 bits, or 64 bits when `wide` (article numbers).
std::optional<std::int64_t> integerArgument(const char* text, bool digitsOnly, bool wide) {
    const std::size_t length = std::strlen(text);
    std::size_t start = 0;
    // A sign is allowed only when digitsOnly is false, so --cull "-5" fails while --next "-100"
    // gives -100.
    if (!digitsOnly && length > 0 && (text[0] == '-' || text[0] == '+')) {
        start = 1;
    }
    // At least one and at most 19 digits after the sign; any other character refuses the whole
    // argument, e.g. "12k" or " 12".
    if (start == length || length - start > 19 ||
        !std::all_of(text + start, text + length, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    errno = 0;
    const long long value = std::strtoll(text, nullptr, 10);
    // strtoll sets ERANGE for 19 digits beyond the 64-bit range, e.g. 9999999999999999999; without
    // wide, 3000000000 is refused for exceeding INT32_MAX.
    if (errno == ERANGE || (!wide && (value < INT32_MIN || value > INT32_MAX))) {
        return std::nullopt;
    }
    return value;
}

int addGroupCommand(int argc, char* argv[]) {
    // argv[1] is --add-group and argv[2] the server, so at least one more word must follow.
    if (argc < 4) {
        complain("--add-group needs a server and at least one group.");
        return kSetupFailed;
    }
    const std::string address = argv[2];
    std::int32_t cullSize = kDefaultCullSize;
    std::int64_t nextArticle = kDefaultNextArticle;
    std::string groups;
    // Options may stand anywhere among the group names; every other word is joined to groups with
    // one blank, e.g. "alt.a alt.b".
    for (int i = 3; i < argc; ++i) {
        const bool cull = std::strcmp(argv[i], "--cull") == 0;
        if (cull || std::strcmp(argv[i], "--next") == 0) {
            // The value is the next argument; an option at the end has none and fails like a
            // non-number. --cull takes digits within 32 bits, --next a signed number within 64.
            const auto value = i + 1 < argc ? integerArgument(argv[i + 1], cull, !cull) : std::nullopt;
            if (!value) {
                complain(std::string(argv[i]) + ": Please enter an integer." +
                         (cull ? " (kbytes, no sign)" : ""));
                return kSetupFailed;
            }
            if (cull) {
                // The cast keeps the value: without wide, integerArgument refused anything beyond
                // 32 bits.
                cullSize = static_cast<std::int32_t>(*value);
            } else {
                nextArticle = *value;
            }
            ++i;
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            complain(std::string("unknown option '") + argv[i] + "'");
            return kSetupFailed;
        } else {
            groups += groups.empty() ? "" : " ";
            groups += argv[i];
        }
    }
    // Arguments that are empty or only blanks add no group; at least one name must remain.
    if (grouplist::splitAtBlanks(groups).empty()) {
        complain("--add-group needs at least one group.");
        return kSetupFailed;
    }
    // Arguments are checked before the file is read, so bad ones never touch it; here a missing
    // file is an error.
    core::Settings settings;
    if (!loadSettings(settings, false)) {
        return kSetupFailed;
    }
    core::ServerEntry* server = settings.findServer(address);
    if (!server) {
        complain("no server " + address + " in the download list; add it with --add-server.");
        return kSetupRefused;
    }
    // When findIncludedGroup names a group, nothing is added.
    if (const auto included = grouplist::findIncludedGroup(settings, address, groups)) {
        complain(grouplist::alreadyIncludedMessage(*included, address));
        return kSetupRefused;
    }
    const std::vector<std::string> added =
        grouplist::addNewGroups(*server, groups, nextArticle, cullSize);
    // Names are printed only after the file is written, from the list addNewGroups returned.
    if (!saveSettings(settings)) {
        return kSetupFailed;
    }
    for (const auto& name : added) {
        std::printf("Added %s to %s.\n", name.c_str(), address.c_str());
    }
    return kSetupDone;
}

int listCommand() {
    core::Settings settings;
    if (!loadSettings(settings, false)) {
        return kSetupFailed;
    }
    if (settings.servers.empty()) {
        std::printf("The download list is empty.\n");
        return kSetupDone;
    }
    for (const auto& server : settings.servers) {
        std::printf("%s", server->address.c_str());
        if (!server->userName.empty()) {
            std::printf("  (user %s)", server->userName.c_str());
        }
        std::printf("\n");
        // The longest group name of this server sets the width of the name column, so the columns
        // line up within each server.
        std::size_t width = 0;
        for (const auto& group : server->groups) {
            width = std::max(width, group->name.size());
        }
        for (const auto& group : server->groups) {
            const std::string next = "next " + std::to_string(group->nextArticle);
            // A line reads like "    alt.test  next 1234 ... cull 25k  skipped", with "next N"
            // padded to 16 characters.
            std::printf("    %-*s  %-16s cull %dk%s\n", static_cast<int>(width),
                        group->name.c_str(), next.c_str(), group->cullSize,
                        group->skip ? "  skipped" : "");
        }
    }
    return kSetupDone;
}

}  // namespace

std::optional<int> runSetupCommand(int argc, char* argv[]) {
    // With no arguments the harvest runs.
    if (argc < 2) {
        return std::nullopt;
    }
    const std::string command = argv[1];
    // Without TEXT, an empty filter is passed.
    if (command == "--groups") {
        if (argc < 3 || argc > 4) {
            complain("usage: --groups SERVER [TEXT]");
            return kSetupFailed;
        }
        return groupsCommand(argv[2], argc == 4 ? argv[3] : "");
    }
    if (command == "--add-server") {
        if (argc != 3) {
            complain("usage: --add-server ADDRESS (the user name and password are asked for)");
            return kSetupFailed;
        }
        return addServerCommand(argv[2]);
    }
    if (command == "--add-group") {
        return addGroupCommand(argc, argv);
    }
    if (command == "--list") {
        if (argc != 2) {
            complain("usage: --list");
            return kSetupFailed;
        }
        return listCommand();
    }
    // Any other first argument, the harvest's own options included, is left to main.
    return std::nullopt;
}

}  // namespace quillmoor::cli
