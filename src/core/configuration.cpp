/*
 * Reads and writes the configuration text file behind Settings. ReadConfiguration loads the whole
 * file, lets LineReader hand out its significant lines, skips the heading line and stores up to 25
 * key=value lines through storeValue. It then reads as many server sections as the NumServers
 * value announced, each a Name line, a NumGroups line and that many group lines.
 * FormatConfiguration writes the same layout in the same order, sealing the passwords that
 * setNameLine unseals on reading, and WriteConfiguration stores that text atomically.
 */
#include "core/configuration.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "core/atomic_file.h"
#include "core/c_number.h"
#include "core/line_pieces.h"
#include "core/log.h"
#include "core/password_seal.h"

namespace quillmoor::core {

namespace {

constexpr std::size_t kMaxLineLength = 1023;
constexpr std::size_t kMaxValueLength = 512;
constexpr int kValueSectionLines = 25;

std::string_view trim(std::string_view text) {
    while (!text.empty() && isCSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isCSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string formatDouble(double value) {
    // 400 characters hold any double in fixed notation with six decimals, since the largest finite
    // double has 309 integer digits; to_chars ignores the locale, so 1.5 always becomes
    // "1.500000".
    std::array<char, 400> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                std::chars_format::fixed, 6);
    return std::string(buffer.data(), result.ptr);
}

// Hands out the significant lines of the file: comments, empty lines and lines of white space
// are skipped, long lines are split at 1023 characters, and an unterminated last line is the
// end of the file.
class LineReader {
public:
    explicit LineReader(std::string text)
        : text_(std::move(text)), pieces_(text_, kMaxLineLength) {}

    std::optional<std::string> next() {
        while (std::optional<std::string_view> piece = pieces_.next()) {
            // The test is on the raw piece before trimming, so only a '#' in the first column
            // marks a comment.
            if (piece->front() == '#' || piece->front() == '\n') {
                continue;
            }
            // Trimming with isCSpace also drops a trailing carriage return, so lines ending in CR
            // LF read the same as lines ending in LF.
            std::string_view line = trim(*piece);
            if (!line.empty()) {
                return std::string(line);
            }
        }
        return std::nullopt;
    }

private:
    // Declared before pieces_, so the text is constructed before pieces_ is built over it.
    std::string text_;
    LinePieces pieces_;
};

// Stores one value line; false when the key is not one of the value section's.
bool storeValue(Settings& settings, std::string_view key, std::string_view value,
                std::int32_t& announcedServers) {
    struct TextKey {
        std::string_view name;
        std::string Settings::*field;
    };
    struct NumberKey {
        std::string_view name;
        std::int32_t Settings::*field;
    };
    // Tables of pointers to members let one loop store any text or number key; the order of keys
    // in the file is not checked, only their names.
    static constexpr TextKey texts[] = {
        {"OutputDir", &Settings::OutputDir},
        {"PartsDir", &Settings::PartsDir},
        {"NetscapeDir", &Settings::NetscapeDir},
        {"FilterFile", &Settings::FilterFile},
        {"LogFile", &Settings::LogFile},
        {"PostProcessCommand", &Settings::PostProcessCommand},
    };
    static constexpr NumberKey numbers[] = {
        {"MaxDownloadSize", &Settings::MaxDownloadSize},
        {"MaxNumArticles", &Settings::MaxNumArticles},
        {"MaxPartAge", &Settings::MaxPartAge},
        {"LineCullAmount", &Settings::LineCullAmount},
        {"SmallIcons", &Settings::SmallIcons},
        {"HeaderCacheSize", &Settings::HeaderCacheSize},
        {"ThreadPriority", &Settings::ThreadPriority},
        {"FilteringEnabled", &Settings::FilteringEnabled},
        {"PartsEnabled", &Settings::PartsEnabled},
        {"MaxNumParts", &Settings::MaxNumParts},
        {"PostProcessEnabled", &Settings::PostProcessEnabled},
        {"LoggingEnabled", &Settings::LoggingEnabled},
        {"ViewAllFiles", &Settings::ViewAllFiles},
        {"HideOnMin", &Settings::HideOnMin},
        {"UnAttendedMode", &Settings::UnAttendedMode},
        {"NumLoops", &Settings::NumLoops},
        {"InterLoopWait", &Settings::InterLoopWait},
    };
    for (const auto& text : texts) {
        if (key == text.name) {
            settings.*text.field = std::string(value);
            if (key == "LogFile") {
                // The log destination is switched as soon as this line is read, while the rest of
                // the file is still being read.
                SetLogFile(settings.LogFile.c_str());
            }
            return true;
        }
    }
    for (const auto& number : numbers) {
        if (key == number.name) {
            // Numbers stop at the first non-digit and wrap to 32 bits; a value with no digits
            // stores 0.
            settings.*number.field = parseCLong(value);
            return true;
        }
    }
    if (key == "BandWidthLimit") {
        settings.BandWidthLimit = parseCDouble(value);
        return true;
    }
    if (key == "NumServers") {
        // This count only bounds how many server sections ReadConfiguration reads; it is not
        // stored in the record.
        announcedServers = parseCLong(value);
        return true;
    }
    // An unknown key ends the value section, and ReadConfiguration has already consumed that line.
    return false;
}

// "name,next,cull,Collapsed,Skip": a field counts only when the comma that ends it is there.
std::unique_ptr<GroupEntry> parseGroup(std::string_view value) {
    auto group = std::make_unique<GroupEntry>();
    std::array<std::string_view, 5> fields;
    std::size_t taken = 0;
    // At most four comma-ended fields are split off; whatever follows the fourth comma, commas
    // included, becomes the fifth.
    while (taken < 4) {
        std::size_t comma = value.find(',');
        if (comma == std::string_view::npos) {
            break;
        }
        fields[taken++] = value.substr(0, comma);
        value.remove_prefix(comma + 1);
    }
    if (taken == 4) {
        fields[taken++] = value;
    }
    // Example: "alt.test,1200,50k,Collapsed,Skip" gives name alt.test, next article 1200, cull
    // size 50 (parsing stops at 'k'), collapsed and skip; "alt.test,1200" sets only the name,
    // because no comma ends 1200, and the other fields keep their defaults.
    if (taken >= 1) {
        group->name = cut(fields[0], kMaxNameLength);
    }
    if (taken >= 2) {
        group->nextArticle = parseCLong64(fields[1]);
    }
    if (taken >= 3) {
        group->cullSize = parseCLong(fields[2]);
    }
    if (taken >= 4) {
        // Only the first letter counts, so "Expanded" and "Include", as FormatConfiguration writes
        // them, read as false.
        group->collapsed = !fields[3].empty() && (fields[3][0] == 'C' || fields[3][0] == 'c');
    }
    if (taken >= 5) {
        group->skip = !fields[4].empty() && (fields[4][0] == 'S' || fields[4][0] == 's');
    }
    return group;
}

void setNameLine(ServerEntry& server, std::string_view value) {
    std::string line(value);
    // Only the third field is the stored password; the first two commas split.
    std::size_t first = line.find(',');
    // A password may itself contain commas, so everything after the second comma is unsealed as
    // one piece.
    std::size_t second = first == std::string::npos ? first : line.find(',', first + 1);
    // With fewer than two commas the line goes to SetServerLine unchanged.
    if (second != std::string::npos) {
        line =
            line.substr(0, second + 1) + unsealPassword(std::string_view(line).substr(second + 1));
    }
    SetServerLine(server, line);
}

// Reads one server section after its "Server" line.
void readServer(LineReader& reader, ServerEntry& server) {
    std::int32_t groupCount = 0;
    // Up to two lines are read, Name and NumGroups in either order; any other key stops the
    // header, and its line is consumed.
    for (int i = 0; i < 2; ++i) {
        std::optional<std::string> line = reader.next();
        if (!line) {
            break;
        }
        std::size_t equals = line->find('=');
        if (equals == std::string::npos) {
            break;
        }
        std::string_view key = std::string_view(*line).substr(0, equals);
        std::string_view value = std::string_view(*line).substr(equals + 1);
        if (key == "Name") {
            setNameLine(server, value);
        } else if (key == "NumGroups") {
            groupCount = parseCLong(value);
        } else {
            break;
        }
    }
    // Group lines are not checked by key: the text after the first '=' of each is parsed as a
    // group.
    for (std::int32_t i = 0; i < groupCount; ++i) {
        std::optional<std::string> line = reader.next();
        if (!line) {
            break;
        }
        std::size_t equals = line->find('=');
        if (equals == std::string::npos) {
            break;
        }
        AddGroup(server, parseGroup(std::string_view(*line).substr(equals + 1)));
    }
}

}  // namespace

void AppendDirectorySeparator(std::string& directory) {
    if (!directory.empty() && directory.back() != '/') {
        directory += '/';
    }
}

std::unique_ptr<GroupEntry> ParseGroupLine(std::string_view value) {
    return parseGroup(value);
}

int ReadConfiguration(Settings& settings, const std::string& fileName) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file) {
        // Returning before ClearServers leaves the record untouched when the file cannot be
        // opened.
        return 0;
    }
    LineReader reader(std::string(std::istreambuf_iterator<char>(file), {}));
    file.close();

    ClearServers(settings);
    // The first significant line is the "Config" heading; its text is not checked.
    reader.next();  // "Config"

    std::int32_t announcedServers = 0;
    // FormatConfiguration writes exactly 25 value lines (six text keys, seventeen numbers,
    // BandWidthLimit and NumServers), so a file it wrote fills this section; reading stops early
    // at a line without '=' or with an unknown key.
    for (int i = 0; i < kValueSectionLines; ++i) {
        std::optional<std::string> line = reader.next();
        if (!line) {
            break;
        }
        std::size_t equals = line->find('=');
        if (equals == std::string::npos) {
            break;
        }
        std::string_view key = std::string_view(*line).substr(0, equals);
        std::string_view value = std::string_view(*line).substr(equals + 1);
        // Values are cut to 512 characters before they are stored.
        if (!storeValue(settings, key, value.substr(0, kMaxValueLength), announcedServers)) {
            break;
        }
    }
    AppendDirectorySeparator(settings.OutputDir);
    AppendDirectorySeparator(settings.PartsDir);
    AppendDirectorySeparator(settings.NetscapeDir);

    // Reading stops at the first line that is not exactly "Server", so fewer sections than
    // announced leave a shorter list.
    for (std::int32_t i = 0; i < announcedServers; ++i) {
        std::optional<std::string> line = reader.next();
        if (!line || *line != "Server") {
            break;
        }
        auto server = std::make_unique<ServerEntry>();
        // The reference is taken before ownership moves into the list, so the section is read into
        // the listed entry and a section cut short still stays listed.
        ServerEntry& entry = *server;
        AddServer(settings, std::move(server));
        readServer(reader, entry);
    }
    return 1;
}

std::string FormatConfiguration(const Settings& s) {
    // The heading lines start with '#' and the blank line is skipped by LineReader, so the first
    // line it returns is "Config".
    std::string out = "#\n# Abandon all hope, Ye who edit here\n#\n\nConfig\n";
    auto text = [&out](const char* key, const std::string& value) {
        out += "    ";
        out += key;
        out += '=';
        out += value;
        out += '\n';
    };
    auto number = [&text](const char* key, std::int32_t value) {
        text(key, std::to_string(value));
    };
    text("OutputDir", s.OutputDir);
    text("PartsDir", s.PartsDir);
    text("NetscapeDir", s.NetscapeDir);
    text("FilterFile", s.FilterFile);
    text("LogFile", s.LogFile);
    text("PostProcessCommand", s.PostProcessCommand);
    number("MaxDownloadSize", s.MaxDownloadSize);
    number("MaxNumArticles", s.MaxNumArticles);
    number("MaxPartAge", s.MaxPartAge);
    number("LineCullAmount", s.LineCullAmount);
    number("SmallIcons", s.SmallIcons);
    number("HeaderCacheSize", s.HeaderCacheSize);
    number("ThreadPriority", s.ThreadPriority);
    number("FilteringEnabled", s.FilteringEnabled);
    number("PartsEnabled", s.PartsEnabled);
    number("MaxNumParts", s.MaxNumParts);
    number("PostProcessEnabled", s.PostProcessEnabled);
    number("LoggingEnabled", s.LoggingEnabled);
    number("ViewAllFiles", s.ViewAllFiles);
    number("HideOnMin", s.HideOnMin);
    number("UnAttendedMode", s.UnAttendedMode);
    number("NumLoops", s.NumLoops);
    number("InterLoopWait", s.InterLoopWait);
    text("BandWidthLimit", formatDouble(s.BandWidthLimit));
    number("NumServers", s.NumServers());
    for (const auto& server : s.servers) {
        out += "Server\n";
        text("Name",
             server->address + ',' + server->userName + ',' + sealPassword(server->password));
        number("NumGroups", server->groupCount());
        for (const auto& group : server->groups) {
            // The cull size is written with a 'k' after it, and parseCLong stops there when the
            // line is read back.
            text("Group", group->name + ',' + std::to_string(group->nextArticle) + ',' +
                              std::to_string(group->cullSize) + "k," +
                              (group->collapsed ? "Collapsed" : "Expanded") + ',' +
                              (group->skip ? "Skip" : "Include"));
        }
        out += '\n';
    }
    return out;
}

bool WriteConfiguration(const Settings& settings, const std::string& fileName) {
    // The file holds user names and sealed passwords: readable by its owner only.
    return writeFileAtomically(fileName, FormatConfiguration(settings), 0600);
}

}  // namespace quillmoor::core
