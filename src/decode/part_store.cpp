/*
 * Stores each part of a multipart post as its own file under the parts directory and appends a
 * two-line record for it to an index there, then rereads the whole index to see whether the post
 * named by the part's base subject is complete. storePart writes the body and the record and
 * always ends in joinParts. joinParts sorts the records into expired, duplicate, kept and slotted
 * ones, writes the new index atomically and only then deletes files. On completion it reads the
 * parts back in number order into one string. File names come from the clock second plus a
 * sequence shared by every PartStore in the process.
 */
#include "decode/part_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/atomic_file.h"
#include "core/c_number.h"
#include "core/line_pieces.h"
#include "core/log.h"

namespace quillmoor::decode {

namespace {

// Part numbers 1 to 500 each get a slot in joinParts; index 0 of the slot array stays unused.
constexpr int kSlots = 500;
constexpr std::size_t kMaxIndexLine = 4089;

// Part files are named by the storing second and a sequence within that second, process-wide.
std::mutex sequenceMutex;
// The second the last name was made in; sequence counts the names made within it and starts again
// at 0 when the second changes.
std::int64_t lastSecond = 0;
int sequence = 0;

// One two-line index record: time is when it was stored or last refreshed, fileName the part file
// inside the parts directory, and line the base subject that groups the parts of one post.
struct Entry {
    std::int64_t time = 0;
    std::int32_t number = 0;
    std::int32_t total = 0;
    std::string fileName;
    std::string line;
};

std::string_view trimEnd(std::string_view text) {
    while (!text.empty() && core::isCSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// "%lu %d %d" with the file name after the first "x"; false when the line does not fit.
bool parseFirstLine(std::string_view line, Entry& entry) {
    std::size_t i = 0;
    while (i < line.size() && core::isCSpace(line[i])) {
        ++i;
    }
    const std::size_t digits = i;
    std::uint64_t time = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        time = time * 10 + static_cast<std::uint64_t>(line[i] - '0');
    }
    // At least one digit must lead the line, and the time's digits are read without a sign.
    if (i == digits) {
        return false;
    }
    std::size_t used = 0;
    line.remove_prefix(i);
    entry.number = core::parseCLong(line, &used);
    if (used == 0) {
        return false;
    }
    line.remove_prefix(used);
    entry.total = core::parseCLong(line, &used);
    if (used == 0) {
        return false;
    }
    line.remove_prefix(used);
    // Anything between the total and the first "x" is passed over, and a later "x" stays in the
    // name: "12345 2 5 x0001x" gives time 12345, part 2 of 5 and file "0001x".
    const std::size_t x = line.find('x');
    if (x == std::string_view::npos) {
        return false;
    }
    entry.time = static_cast<std::int64_t>(time);
    entry.fileName = std::string(trimEnd(line.substr(x + 1)));
    return true;
}

std::vector<Entry> readIndex(const std::string& text) {
    std::vector<Entry> entries;
    core::LinePieces pieces(text, kMaxIndexLine);
    while (std::optional<std::string_view> first = pieces.next()) {
        Entry entry;
        if (!parseFirstLine(trimEnd(*first), entry)) {
            continue;  // the next line is taken as a first line
        }
        std::optional<std::string_view> second = pieces.next();
        // A first line with nothing after it at the end of the file yields no record.
        if (!second) {
            break;
        }
        entry.line = std::string(trimEnd(*second));
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Writes the form parseFirstLine reads back; a newline inside fileName or line would split the
// pair.
void appendEntry(std::string& index, std::int64_t time, std::int32_t number, std::int32_t total,
                 const std::string& fileName, const std::string& line) {
    index += std::to_string(time) + ' ' + std::to_string(number) + ' ' + std::to_string(total) +
             " x" + fileName + '\n' + line + '\n';
}

bool readWhole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

bool writeWhole(const std::string& path, const std::string& content) {
    // Creates or truncates the file and continues a short write from where it stopped; a write
    // returning 0 or -1, or a failing close, makes the result false.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    std::string_view rest(content);
    bool ok = true;
    while (ok && !rest.empty()) {
        ssize_t written = ::write(fd, rest.data(), rest.size());
        ok = written > 0;
        if (ok) {
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
    }
    return (::close(fd) == 0) && ok;
}

// Appends the whole file to the text; its length, or -1 when it cannot be read.
std::int64_t appendFile(const std::string& path, std::string& text) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    const std::size_t start = text.size();
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // An interrupted read is retried; any other read error puts the text back to its former
        // length.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ::close(fd);
            if (got < 0) {
                text.resize(start);
                return -1;
            }
            return static_cast<std::int64_t>(text.size() - start);
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

void removePart(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        core::LogLine("   Error removing part \"%s\"", path.c_str());
    }
}

std::int64_t systemSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace

// An empty clock means the system clock in whole seconds.
PartStore::PartStore(WallClock clock) : clock_(clock ? std::move(clock) : systemSeconds) {}

std::optional<std::string> PartStore::storePart(const PartInfo& part, const std::string& body,
                                                const std::string& partsDir,
                                                std::int32_t maxPartAge) {
    const std::int64_t now = clock_();
    int seq;
    {
        // Parts stored in the same second get successive sequence numbers, so their names differ:
        // the first three stored in second 12345 are "00012345000", "00012345001" and
        // "00012345002".
        std::lock_guard lock(sequenceMutex);
        if (now == lastSecond) {
            ++sequence;
        } else {
            lastSecond = now;
            sequence = 0;
        }
        seq = sequence;
    }
    // The result of mkdir is not checked; an existing directory is the usual case, and other
    // failures show up when the body file cannot be opened.
    const std::string directory = partsDir + "parts";
    ::mkdir(directory.c_str(), 0755);

    std::array<char, 64> name{};
    std::snprintf(name.data(), name.size(), "%08" PRId64 "%03d", now, seq);
    const std::string partPath = directory + "/" + name.data();
    if (writeWhole(partPath, body)) {
        core::LogLine("   Part %d of %d \"%s\"", part.number, part.total, part.name.c_str());
    } else {
        core::LogLine("Failed to open \"%s\", out of space?\n", partPath.c_str());
    }

    const std::string indexPath = directory + "/index";
    std::string entry;
    // The record is appended whether or not the body file was written; joinParts then reports that
    // part as missing when it joins the post.
    appendEntry(entry, now, part.number, part.total, name.data(), part.line);
    // O_APPEND with one write for the whole record keeps both lines together at the end; a short
    // write is logged the same as a failed open.
    int fd = ::open(indexPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, entry.data(), entry.size()) != static_cast<ssize_t>(entry.size())) {
        core::LogLine("Failed to open \"%s\"\n", indexPath.c_str());
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return joinParts(part.line, partsDir, maxPartAge);
}

std::optional<std::string> PartStore::joinParts(const std::string& partLine,
                                                const std::string& partsDir,
                                                std::int32_t maxPartAge) {
    const std::int64_t now = clock_();
    // Records stored before this second are expired: with maxPartAge 7 the cutoff is now minus
    // 604800.
    const std::int64_t cutoff = now - static_cast<std::int64_t>(maxPartAge) * 86400;
    const std::string directory = partsDir + "parts/";
    const std::string indexPath = directory + "index";
    std::string indexText;
    if (!readWhole(indexPath, indexText)) {
        return std::nullopt;
    }

    // Decide everything first and touch the files only once the new index is in place: a
    // failed index write then leaves the store exactly as it was.
    enum class Removal { Old, Duplicate };
    std::vector<std::pair<Removal, std::string>> removals;
    // slots[n] points at the first record of this post with part number n; the pointers refer into
    // entries, which lives until the function returns.
    std::array<const Entry*, kSlots + 1> slots{};
    int held = 0;
    std::int32_t completeTotal = 0;
    std::string newIndex;

    const std::vector<Entry> entries = readIndex(indexText);
    for (const Entry& entry : entries) {
        if (entry.time < cutoff) {
            removals.emplace_back(Removal::Old, directory + entry.fileName);
            continue;
        }
        // Part numbers without a slot (outside 1 to 500, or beyond their own total) can never
        // be joined: they stay in the index until they expire.
        const bool placeable =
            entry.number >= 1 && entry.number <= kSlots && entry.number <= entry.total;
        // Once a complete set is found, every later record is copied through unchanged, including
        // further copies of this post's parts; records of other posts that have not expired are
        // always kept.
        if (completeTotal > 0 || entry.line != partLine || !placeable) {
            appendEntry(newIndex, entry.time, entry.number, entry.total, entry.fileName,
                        entry.line);
            continue;
        }
        // The earliest record of a part number wins; later ones leave the index and their files
        // are deleted.
        if (slots[entry.number]) {
            removals.emplace_back(Removal::Duplicate, directory + entry.fileName);
            continue;
        }
        slots[entry.number] = &entry;
        ++held;
        // Parts announcing different totals can reach the count with a gap: only a post with
        // every part from 1 to its total is complete; otherwise its parts keep waiting.
        if (held >= entry.total) {
            // Example: parts 5 of 5, 2 of 3 and 3 of 3 arrive in that order; at "3 of 3" held is 3
            // but slot 1 is empty, so nothing is joined.
            bool whole = true;
            for (std::int32_t n = 1; n <= entry.total && whole; ++n) {
                whole = slots[n] != nullptr;
            }
            if (whole) {
                completeTotal = entry.total;
            }
        }
    }

    // Parts of the post not joined now go back to the end with a fresh time, so the age of an
    // incomplete post counts from its latest part.
    for (int n = 1; n <= kSlots; ++n) {
        // Slots 1 to completeTotal are left out of the new index, since they are joined below;
        // with no complete post every filled slot is rewritten.
        if (slots[n] && n > completeTotal) {
            appendEntry(newIndex, now, slots[n]->number, slots[n]->total, slots[n]->fileName,
                        slots[n]->line);
        }
    }
    // If the index cannot be replaced, nothing is deleted and nothing is joined.
    if (!core::writeFileAtomically(indexPath, newIndex)) {
        return std::nullopt;
    }

    // Expired and duplicate files are deleted only now that the index no longer names them.
    for (const auto& [kind, path] : removals) {
        if (kind == Removal::Old) {
            core::LogLine("   Removing old Parts... (%s)", path.c_str());
        } else {
            core::LogLine("   Hmmm... we've seen this part before (removing)");
        }
        removePart(path);
    }

    if (completeTotal == 0) {
        core::LogLine("   Incomplete post, %d part%s so far", held, held == 1 ? "" : "s");
        return std::nullopt;
    }

    core::LogLine("   Found all parts");
    core::LogLine("   Concatenating %d parts", completeTotal);
    // The post is assembled in memory in one allocation, each part read straight into place.
    std::vector<std::int64_t> sizes(completeTotal + 1, -1);
    // Starts at 5 for the trailing CR LF "." CR LF.
    std::size_t total = 5;
    for (std::int32_t n = 1; n <= completeTotal; ++n) {
        struct stat info {};
        if (::stat((directory + slots[n]->fileName).c_str(), &info) == 0) {
            sizes[n] = info.st_size;
            total += static_cast<std::size_t>(info.st_size);
        }
    }
    std::string joined;
    joined.reserve(total);
    for (std::int32_t n = 1; n <= completeTotal; ++n) {
        const std::string path = directory + slots[n]->fileName;
        std::int64_t length = -1;
        // A part that stat could not see is not opened, and an unreadable part adds nothing; the
        // join goes on without it and is still returned.
        if (sizes[n] >= 0) {
            length = appendFile(path, joined);
        }
        if (length >= 0) {
            core::LogLine("   Adding %ld bytes from part %d", static_cast<long>(length), n);
        } else {
            core::LogLine("   Part %d (%s) is missing from the parts directory", n, path.c_str());
        }
    }
    joined += "\r\n.\r\n";
    core::LogLine("   Multipart article is %u bytes", static_cast<unsigned>(joined.size()));
    // The joined parts' files are removed after the text is built; their records already left the
    // index above.
    for (std::int32_t n = 1; n <= completeTotal; ++n) {
        removePart(directory + slots[n]->fileName);
    }
    return joined;
}

}  // namespace quillmoor::decode
