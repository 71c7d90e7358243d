/*
 * Fetches the Lines and Subject headers of an article range with XHDR and keeps the replies as a
 * small cache from which fetchXhdrHeader answers single articles. fetchXhdrHeader asks for a
 * window that starts at the wanted article. It asks first through xhdrLines, which records the
 * window in cachedFirst_ and cachedLast_, and then through xhdrSubject. Both go through
 * xhdrRequest, which sends the command, logs in again once on a 480 and parses the reply block
 * into entries. cachedHeader then joins the two halves by article number into a short header text.
 * A 50x reply sets xhdrUnsupported_, which xhdrUsable reports.
 */
#include <algorithm>
#include <cstdio>
#include <limits>

#include "net/nntp_connection.h"
#include "net/reply_parse.h"

namespace quillmoor::net {

namespace {

constexpr std::size_t kMaxSubject = 1023;
// Below two entries a cache could not answer the second article of its own range.
constexpr int kSmallestCache = 2;

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

const HeaderCacheEntry* findArticle(const std::vector<HeaderCacheEntry>& cache,
                                    std::int64_t article) {
    for (const auto& entry : cache) {
        if (entry.article == article) {
            return &entry;
        }
    }
    return nullptr;
}

std::int32_t lineCount(std::string_view value) {
    const auto number = takeNumber(value);
    if (!number) {
        return 0;  // "(none)" and other non-numbers
    }
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(*number, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// This call opens a window: it records the range before asking, so fetchXhdrHeader's range check
// covers the range even when the request then fails.
int NntpConnection::xhdrLines(std::vector<HeaderCacheEntry>& list, std::int64_t first,
                              std::int64_t last) {
    cachedFirst_ = first;
    cachedLast_ = last;
    return xhdrRequest(XhdrField::Lines, list, first, last);
}

int NntpConnection::xhdrSubject(std::vector<HeaderCacheEntry>& list, std::int64_t first,
                                std::int64_t last) {
    return xhdrRequest(XhdrField::Subject, list, first, last);
}

int NntpConnection::xhdrRequest(XhdrField field, std::vector<HeaderCacheEntry>& list,
                                std::int64_t first, std::int64_t last) {
    waitForBandwidth();
    if (!isLive()) {
        return -1;
    }
    list.clear();
    char command[64];
    std::snprintf(command, sizeof command, "xhdr %s %lld-%lld\r\n",
                  field == XhdrField::Lines ? "lines" : "subject", static_cast<long long>(first),
                  static_cast<long long>(last));
    if (!sendText(command)) {
        return -1;
    }
    auto status = awaitLine();
    // A 480 asks for authentication, so the code logs in again and resends the same command once;
    // a second 480 falls through to the non-221 case below.
    if (status && startsWith(*status, "480")) {
        relogin();
        if (!sendText(command)) {
            return -1;
        }
        status = awaitLine();
    }
    if (!status) {
        return -1;
    }
    if (startsWith(*status, "50")) {
        xhdrUnsupported_ = true;
        return -1;
    }
    // A different 2xx reply still carries a dot-ended block, which is drained so that its lines
    // are not read as later replies.
    if (!startsWith(*status, "221")) {
        if (startsWith(*status, "2")) {
            skipBlock();
        }
        return -1;
    }

    std::string line;
    std::size_t blockBytes = 0;
    while (readBlockLine(line, blockBytes) == BlockLine::Data) {
        const std::string_view text = withoutLineEnd(line);
        const std::size_t blank = text.find(' ');
        // Lines too short to hold a number, a blank and a value, and lines without a blank, are
        // skipped.
        if (text.size() <= 2 || blank == std::string_view::npos) {
            continue;
        }
        const std::int64_t article = leadingNumber(text);
        if (article <= 0) {
            continue;  // 0 marks an empty entry
        }
        HeaderCacheEntry entry;
        entry.article = article;
        const std::string_view value = text.substr(blank + 1);
        if (field == XhdrField::Lines) {
            // For example, "1003 42" gives article 1003 with 42 lines, and "1003 (none)" gives 0
            // lines.
            entry.lines = lineCount(value);
        } else {
            const std::string_view subject = value.substr(0, value.find('\0'));
            entry.subject.assign(subject.substr(0, kMaxSubject));
        }
        list.push_back(std::move(entry));
    }
    // An empty block counts as a failure, the same as a refused command.
    return list.empty() ? -1 : static_cast<int>(list.size());
}

std::optional<std::string> NntpConnection::cachedHeader(std::int64_t article) const {
    if (linesCache_.empty() || linesCache_.front().article == 0) {
        return std::nullopt;
    }
    // Both halves are looked up by article number, so a header never pairs one article's
    // line count with another's subject, even when the two replies list different articles.
    const HeaderCacheEntry* lines = findArticle(linesCache_, article);
    const HeaderCacheEntry* subject = findArticle(subjectCache_, article);
    if (!lines || !subject) {
        return std::nullopt;
    }
    char head[64];
    std::snprintf(head, sizeof head, "Lines: %d\r\nSubject: ", lines->lines);
    return std::string(head) + subject->subject + "\r\n";
}

std::optional<std::string> NntpConnection::fetchXhdrHeader(std::int64_t article) {
    // Inside the recorded window the cache answers alone, without a new request, even when it
    // lacks the article.
    if (cachedFirst_ != -1 && cachedFirst_ <= article && article <= cachedLast_) {
        return cachedHeader(article);
    }
    // For example, a cache size of 16 and article 1000 ask for 1000-1015; the end saturates
    // instead of overflowing near the largest article number.
    const auto size = static_cast<std::size_t>(std::max(headerCacheSize_, kSmallestCache));
    const std::int64_t last =
        article > std::numeric_limits<std::int64_t>::max() - static_cast<std::int64_t>(size)
            ? std::numeric_limits<std::int64_t>::max()
            : article + static_cast<std::int64_t>(size) - 1;
    const auto keep = [size](std::vector<HeaderCacheEntry>& cache,
                             std::vector<HeaderCacheEntry>& reply) {
        // A server that lists more articles than were asked for is cut to the cache size.
        reply.resize(std::min(reply.size(), size));
        cache = std::move(reply);
    };

    std::vector<HeaderCacheEntry> reply;
    if (xhdrLines(reply, article, last) == -1) {
        // The new range is recorded; stale entries of the old one must not answer for it.
        linesCache_.clear();
        subjectCache_.clear();
        return std::nullopt;
    }
    keep(linesCache_, reply);
    reply.clear();
    if (xhdrSubject(reply, article, last) == -1) {
        // Half a cache would pair this range's line counts with nothing: drop the range.
        cachedFirst_ = cachedLast_ = -1;
        linesCache_.clear();
        subjectCache_.clear();
        return std::nullopt;
    }
    keep(subjectCache_, reply);
    return cachedHeader(article);
}

}  // namespace quillmoor::net
