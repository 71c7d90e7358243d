/*
 * Implements NntpConnection's NNTP commands on top of its line layer: sendText writes a command,
 * awaitLine reads the status line and readBlockLine reads dot-terminated text. sendCommand and
 * listGroups answer a 480 reply by logging in again with the credentials login stored, then
 * resending once. Outside text passes fitsOnOneLine before it goes into a command, and the group,
 * article and list commands call waitForBandwidth first. Failures come back as an empty optional,
 * or as a count of zero from listGroups.
 */
#include <algorithm>
#include <climits>
#include <cstdio>
#include <limits>

#include "core/log.h"
#include "net/nntp_connection.h"
#include "net/reply_parse.h"

namespace quillmoor::net {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    // substr clamps its length, so a text shorter than the prefix simply compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

// Outside text placed into a command must not be able to end the line and add a command.
bool fitsOnOneLine(std::string_view text) {
    // The explicit length 3 puts the NUL into the set; a NUL would also cut the text short
    // wherever it is passed as a C string.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool isGroupListCharacter(char c) {
    // The blank is allowed because a LIST line holds the name followed by blank-separated fields.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '-' || c == '.' || c == '_';
}

// Once the first lines show their length, the whole body is reserved at once: growing a
// large text step by step copies it again and again and touches fresh memory each time.
constexpr long long kSampleLines = 100;

void reserveForBody(std::string& text, int expectedLines) {
    // Called when text holds the first 99 lines, hence the division by 99: 99 lines of 7920 bytes
    // and 10000 expected lines reserve 80 * 10000 * 1.02 + 4096 = 820096 bytes.
    const double perLine = static_cast<double>(text.size()) / (kSampleLines - 1);
    const double estimate = perLine * expectedLines * 1.02 + 4096;
    constexpr double kMostAtOnce = 64.0 * 1024 * 1024;  // a wrong line count costs no more
    text.reserve(static_cast<std::size_t>(std::min(estimate, kMostAtOnce)));
}

}  // namespace

// After a 480 reply the command is resent even if relogin fails, and the second status is returned
// whatever it is.
std::optional<std::string> NntpConnection::sendCommand(std::string_view command) {
    if (!sendText(command)) {
        return std::nullopt;
    }
    auto status = awaitLine();
    if (status && startsWith(*status, "480")) {
        relogin();
        if (!sendText(command)) {
            return std::nullopt;
        }
        status = awaitLine();
    }
    return status;
}

bool NntpConnection::login(const char* user, const char* password) {
    // The credentials are stored before any check, so relogin later uses whatever was last passed,
    // even after a failed login.
    userName_ = user ? user : "";
    password_ = password ? password : "";
    if (!isLive() || userName_.empty() || password_.empty() || !fitsOnOneLine(userName_) ||
        !fitsOnOneLine(password_)) {
        return false;
    }
    if (!sendText("authinfo user " + userName_ + "\r\n")) {
        return false;
    }
    const auto reply = awaitLine();
    // Reply 381 asks for the password; any other reply ends the login.
    if (!reply || !startsWith(*reply, "381")) {
        return false;
    }
    const std::string_view prefix = "authinfo pass ";
    // From byte 14 on, as many bytes as the password has show as '*' in the traffic log.
    if (!sendMasked(std::string(prefix) + password_ + "\r\n", prefix.size(), password_.size())) {
        return false;
    }
    const auto answer = awaitLine();
    // Any 2xx reply to the password counts as logged in.
    return answer && startsWith(*answer, "2");
}

bool NntpConnection::relogin() {
    if (userName_.empty() && password_.empty()) {
        return false;
    }
    // Copies are needed because login assigns userName_ and password_ from the pointers it is
    // given, which would otherwise point into those same strings.
    const std::string user = userName_;
    const std::string password = password_;
    return login(user.c_str(), password.c_str());
}

std::optional<GroupInfo> NntpConnection::selectGroup(const char* name) {
    waitForBandwidth();
    // The cached range is invalidated even when the command then fails.
    cachedFirst_ = cachedLast_ = -1;
    if (!name || !isLive() || !fitsOnOneLine(name)) {
        return std::nullopt;
    }
    const std::string groupName = name;
    const auto status = sendCommand("group " + groupName + "\r\n");
    if (!status) {
        return std::nullopt;
    }
    std::string_view rest = *status;
    // A reply "211 42 100 141 alt.test" yields code 211, count 42, first 100 and last 141; each
    // number is read only if the one before it was found.
    const auto code = takeNumber(rest);
    if (code == 400) {
        core::LogLine("Server has answered, but is not ready...");
        return std::nullopt;
    }
    const auto count = takeNumber(rest);
    const auto first = count ? takeNumber(rest) : std::nullopt;
    const auto last = first ? takeNumber(rest) : std::nullopt;
    // Any reply with a code and three numbers is accepted here.
    if (!code || !last) {
        return std::nullopt;
    }
    // The record keeps the group name as asked, not as the server echoed it.
    return makeGroupInfo(serverName_, groupName, *count, *first, *last);
}

std::optional<std::string> NntpConnection::fetchHeader(std::int64_t article) {
    if (xhdrUsable()) {
        auto header = fetchXhdrHeader(article);
        // An XHDR failure that leaves XHDR usable is returned as it is; once XHDR is marked
        // unusable, the header is fetched with HEAD instead.
        if (header || xhdrUsable()) {
            return header;
        }
    }
    return fetchHead(article);
}

std::optional<std::string> NntpConnection::fetchHead(std::int64_t article) {
    return fetchText("head", article, false, 0, nullptr);
}

std::optional<std::string> NntpConnection::fetchBody(std::int64_t article, int expectedLines,
                                                     const BodyProgressCallback& callback) {
    return fetchText("body", article, true, expectedLines, callback);
}

std::optional<std::string> NntpConnection::fetchText(const char* verb, std::int64_t article,
                                                     bool body, int expectedLines,
                                                     const BodyProgressCallback& callback) {
    waitForBandwidth();
    if (article <= 0 || !isLive()) {
        return std::nullopt;
    }
    char command[64];
    // 64 bytes hold the verb, a blank, up to 19 digits and CRLF.
    std::snprintf(command, sizeof command, "%s %lld\r\n", verb, static_cast<long long>(article));
    const auto status = sendCommand(command);
    // The rate mark is reset after the status line, so the callback's rate covers this text only.
    markRate();
    if (!status || !startsWith(*status, "2")) {
        return std::nullopt;
    }

    std::string text;
    std::string line;
    std::size_t blockBytes = 0;
    long long lines = 0;
    for (;;) {
        const BlockLine kind = readBlockLine(line, blockBytes);
        if (kind == BlockLine::Broken) {
            return std::nullopt;
        }
        if (body && callback && lines % 100 == 0) {
            // With 400 expected lines, 200 lines read report 50; zero expected lines always report
            // 100.
            const long long percent =
                expectedLines == 0 ? 100 : 100 * lines / static_cast<long long>(expectedLines);
            const float rate = static_cast<float>(receiveRate()) * (1.0f / 1024);
            const int shown = static_cast<int>(std::clamp<long long>(percent, INT_MIN, INT_MAX));
            if (callback(rate, shown, static_cast<int>(std::min<long long>(lines, INT_MAX))) == 0) {
                return std::nullopt;
            }
        }
        ++lines;
        if (kind == BlockLine::End) {
            break;
        }
        // Here 99 lines are in text and the hundredth still waits in line, which is the sample
        // reserveForBody divides by.
        if (lines == kSampleLines && expectedLines > kSampleLines) {
            reserveForBody(text, expectedLines);
        }
        text += line;
    }
    // An empty text counts as failure, also for a body that ends at once.
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

int NntpConnection::listGroups(std::vector<std::string>& list, std::atomic<int>* progress,
                               const char* date, const std::atomic<int>* abortFlag,
                               const GroupLineObserver& observer) {
    list.clear();
    // Every return path appends one empty string after the names, which marks the end of the list;
    // the returned count excludes it.
    const auto finish = [&list](int count) {
        list.emplace_back();
        return count;
    };
    const auto aborted = [abortFlag] { return abortFlag && abortFlag->load() != 0; };
    const std::string command = date ? "newgroups " + std::string(date) + "\r\n" : "list\r\n";
    // NEWGROUPS must answer 231 and LIST 215; any other 2xx has its block read and thrown away so
    // the next reply starts in step.
    const std::string_view wanted = date ? "231" : "215";

    waitForBandwidth();
    if (!isLive() || (date && !fitsOnOneLine(date)) || !sendText(command)) {
        return finish(0);
    }
    auto status = awaitLine();
    if (status && startsWith(*status, "480")) {
        relogin();
        if (!sendText(command)) {
            return finish(0);
        }
        status = awaitLine();
    }
    if (!status || !startsWith(*status, "2")) {
        return finish(0);
    }
    if (!startsWith(*status, wanted)) {
        skipBlock();
        return finish(0);
    }

    std::string line;
    std::size_t blockBytes = 0;
    int stored = 0;
    for (;;) {
        // The abort flag is checked on both sides of each read; a set flag returns 0 even after
        // names were stored, and those names stay in the list.
        if (aborted()) {
            return finish(0);
        }
        const BlockLine kind = readBlockLine(line, blockBytes);
        if (aborted()) {
            return finish(0);
        }
        if (kind != BlockLine::Data) {
            break;
        }
        const std::string_view text = withoutLineEnd(line);
        // Lines of three characters or fewer, or with any character other than letters, digits,
        // blank, '-', '.' and '_', are skipped and not counted.
        if (text.size() > 3 && std::all_of(text.begin(), text.end(), isGroupListCharacter)) {
            list.emplace_back(text);
            ++stored;
            if (progress) {
                progress->store(stored);
            }
            if (observer) {
                observer(list.back());
            }
        }
    }
    return finish(stored);
}

}  // namespace quillmoor::net
