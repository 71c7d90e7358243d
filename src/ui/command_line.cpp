/*
 * Turns a command template and a file path into an argument list. expandEnvironment first swaps
 * %NAME% references for values from an Environment lookup. splitWords then breaks the result into
 * words. insertPath puts the path into the first standalone "%1" and then the first "%L", and
 * buildCommandLine appends it when neither is found. Because the path goes in after splitting,
 * spaces or quotes in it never split it. fromDesktopExec maps desktop-entry field codes onto the
 * same two placeholders.
 */
#include "ui/command_line.h"

#include <cctype>
#include <cstdlib>

namespace quillmoor::ui {

namespace {

// "%1" or "%L" standing alone (an "L" followed by a name's letters is a reference).
bool placeholderAt(const std::string& text, std::size_t at) {
    // The "%" must have a following character, so a "%" at the very end is never a placeholder.
    if (at + 1 >= text.size() || text[at] != '%') {
        return false;
    }
    const char next = text[at + 1];
    if (next != '1' && next != 'L') {
        return false;
    }
    const std::size_t after = at + 2;
    // A name character after the code makes it a reference, not a placeholder: "%Lib%" is the
    // variable Lib, and "%1x" is not "%1".
    return after >= text.size() ||
           !(std::isalnum(static_cast<unsigned char>(text[after])) || text[after] == '_');
}

}  // namespace

Environment processEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
}

std::string expandEnvironment(const std::string& command, const Environment& environment) {
    // Pieces, each remembering whether a "%" separator stood before it.
    struct Piece {
        std::string text;
        bool afterSeparator;
    };
    std::vector<Piece> pieces;
    std::string current;
    bool afterSeparator = false;
    for (std::size_t i = 0; i < command.size(); ++i) {
        // A separator ends the current piece, but only a non-empty piece is kept. This is why
        // "a%%b" splits exactly like "a%b".
        if (command[i] == '%' && !placeholderAt(command, i)) {
            if (!current.empty()) {
                pieces.push_back({current, afterSeparator});
            }
            current.clear();
            afterSeparator = true;
            continue;
        }
        if (command[i] == '%') {  // a placeholder is text
            // placeholderAt has already checked that i + 1 is in range. The second character is
            // copied and then skipped, so the "1" or "L" is never looked at on its own.
            current += command.substr(i, 2);
            ++i;
            continue;
        }
        current += command[i];
    }
    // A final "%" can never be a placeholder, so this is true exactly when the command ends in
    // "%". It is what closes a last name that has no piece after it.
    const bool trailingSeparator = !command.empty() && command.back() == '%' &&
                                   !placeholderAt(command, command.size() - 1);
    if (!current.empty()) {
        pieces.push_back({current, afterSeparator});
    }

    std::string result;
    // Pieces alternate between text and names, starting with a name only when the command opens
    // with a separator. Trace "a%HOME%b": the pieces are "a", "HOME" and "b", so "HOME" is the one
    // that gets looked up.
    const bool startsWithName = !command.empty() && command[0] == '%' && !placeholderAt(command, 0);
    bool name = startsWithName;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!name) {
            result += pieces[i].text;
        } else {
            // A name is closed when another piece follows it or the command ends in "%". Example:
            // "x%TMP" leaves "TMP" unclosed, so the output is "x%TMP" unchanged.
            const bool closed = i + 1 < pieces.size() || trailingSeparator;
            if (!closed) {
                result += "%" + pieces[i].text;
            } else if (auto value = environment(pieces[i].text)) {
                result += *value;
            }
        }
        name = !name;
    }
    return result;
}

namespace {

std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // A backslash escapes only inside quotes. Outside them it is kept as an ordinary
            // character.
            if (c == '\\' && i + 1 < line.size()) {
                word += line[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == '"') {
            quoted = true;
            // Marking the word as started here means a pair of empty quotes still gives one empty
            // argument. An unclosed quote runs on to the end of the line.
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

// Replaces the first placeholder in the words; false when there is none.
bool insertPath(std::vector<std::string>& words, const char* placeholder, const std::string& path) {
    for (std::string& word : words) {
        // The search goes past any match that is followed by a name character. The replacement
        // stays inside its word, so "--file=%1" becomes "--file=" followed by the path.
        for (std::size_t at = word.find(placeholder); at != std::string::npos;
             at = word.find(placeholder, at + 1)) {
            if (placeholderAt(word, at)) {
                word.replace(at, 2, path);
                return true;
            }
        }
    }
    return false;
}

}  // namespace

std::vector<std::string> buildCommandLine(const std::string& command, const std::string& path,
                                          const Environment& environment) {
    std::vector<std::string> words = splitWords(expandEnvironment(command, environment));
    const bool first = insertPath(words, "%1", path);
    // Both placeholders are filled in, so a template holding both gets the path twice. Example:
    // "viewer %1" with "/tmp/a b.jpg" gives ["viewer", "/tmp/a b.jpg"].
    const bool local = insertPath(words, "%L", path);
    if (!first && !local) {
        words.push_back(path);
    }
    return words;
}

std::string fromDesktopExec(const std::string& exec) {
    std::string result;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        // A lone "%" at the end has no code after it and is copied as it stands.
        if (exec[i] != '%' || i + 1 >= exec.size()) {
            result += exec[i];
            continue;
        }
        const char code = exec[++i];
        switch (code) {
            case 'f':
            case 'u':
                result += "%1";
                break;
            case 'F':
            case 'U':
                result += "%L";
                break;
            case '%':
                result += "%%";
                break;
            // Example: "app %U --x %i" becomes "app %L --x ".
            default:
                break;  // %i, %c, %k and the deprecated codes
        }
    }
    return result;
}

}  // namespace quillmoor::ui
