/*
 * Decodes one yEnc file, whole or split into parts, from text that arrives in pieces, and writes
 * its bytes through an output built on a file descriptor. feed runs a state machine over the text.
 * It finds a =ybegin line, takes an optional =ypart line, and decodes data until =yend or another
 * =ybegin. After that it looks ahead for the next part of the same file. Each part's offset, size
 * and CRC are recorded, and a part that does not continue the previous one moves the descriptor to
 * its own offset. finish closes the open part, then checks part numbers, gaps, sizes and the
 * combined CRC, and may extend the file to its announced size.
 */
#include "decode/yenc_decoder.h"

#include <unistd.h>

#include <algorithm>
#include <limits>

#include "core/log.h"
#include "decode/crc32.h"
#include "decode/file_naming.h"
#include "decode/line_scan.h"

namespace quillmoor::decode {

namespace {

// Decoded bytes gather in a chunk of this many bytes (256 KiB) taken from the output, and the
// chunk is handed on once it is full.
constexpr std::size_t kChunk = 1u << 18;
// Room behind the chunk for the kernel's whole-block stores.
constexpr std::size_t kSlack = 256;
// How many lines after a =yend are looked through for the =ybegin of the next part.
constexpr int kLookahead = 100;
// Offsets and sizes beyond this are not believed: a file's size is counted in 32 bits.
constexpr std::uint64_t kMaxFileSize = std::numeric_limits<std::uint32_t>::max();


bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// "=yend" followed by a space or nothing.
bool isEndLine(std::string_view line) {
    return startsWith(line, "=yend") && (line.size() == 5 || line[5] == ' ');
}

// Reads the decimal digits right after the first occurrence of `key`. It gives nullopt when the
// key is absent, no digit follows, or the value would overflow. Example: " size=9000 line=128"
// with key " size=" gives 9000. The leading space in the keys keeps " size=" from matching inside
// "filesize=".
std::optional<std::uint64_t> decimalAfter(std::string_view params, std::string_view key) {
    const std::size_t at = params.find(key);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t i = at + key.size();
    std::uint64_t value = 0;
    const std::size_t first = i;
    for (; i < params.size() && params[i] >= '0' && params[i] <= '9'; ++i) {
        // Checked before multiplying, so that value * 10 + 9 always fits in 64 bits.
        if (value > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(params[i] - '0');
    }
    return i > first ? std::optional(value) : std::nullopt;
}

// Skips an optional "0x" or "0X", then reads at most 8 hex digits, so the value fits 32 bits.
// Reading stops at the first non-hex character. Example: " crc32=1a2B" gives 0x1A2B. Digits beyond
// the eighth are not read.
std::optional<std::uint32_t> hexAfter(std::string_view params, std::string_view key) {
    const std::size_t at = params.find(key);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t i = at + key.size();
    if (params.substr(i, 2) == "0x" || params.substr(i, 2) == "0X") {
        i += 2;
    }
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (; i < params.size() && digits < 8; ++i, ++digits) {
        const char c = params[i];
        unsigned d;
        if (c >= '0' && c <= '9') {
            d = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            d = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            d = static_cast<unsigned>(c - 'A' + 10);
        } else {
            break;
        }
        value = value << 4 | d;
    }
    return digits > 0 ? std::optional(value) : std::nullopt;
}

// Only trailing spaces and tabs are removed; leading ones and CR stay.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

using ull = unsigned long long;

}  // namespace

// Reads a line as =ybegin, as =ypart, or else as =yend. Fields a line does not carry stay empty.
// Example: "=ybegin part=2 total=5 line=128 size=9000 name=a b.bin" gives part 2, total 5, size
// 9000 and name "a b.bin".
YencLine parseYencLine(std::string_view line) {
    YencLine out;
    std::string_view params = line;
    std::string_view partParams;
    if (startsWith(line, "=ybegin ")) {
        // The name is the rest of the line and may hold spaces and "="; some posters put the
        // =ypart line's parameters behind it.
        if (const std::size_t at = line.find(" name="); at != std::string_view::npos) {
            std::string_view name = line.substr(at + 6);
            // Only "=ypart " inside the name splits it. Its begin= and end= are then read from
            // that tail alone.
            if (const std::size_t part = name.find("=ypart "); part != std::string_view::npos) {
                out.partOnLine = true;
                partParams = name.substr(part);
                name = name.substr(0, part);
            }
            out.name = std::string(trimmed(name));
            // Parameters are read only from before " name=", so a name holding "size=" cannot
            // supply one.
            params = line.substr(0, at);
        }
        out.part = decimalAfter(params, " part=");
        out.total = decimalAfter(params, " total=");
        out.size = decimalAfter(params, " size=");
        if (out.partOnLine) {
            out.begin = decimalAfter(partParams, " begin=");
            out.end = decimalAfter(partParams, " end=");
        }
    } else if (startsWith(line, "=ypart ")) {
        out.begin = decimalAfter(params, " begin=");
        out.end = decimalAfter(params, " end=");
    } else {
        out.size = decimalAfter(params, " size=");
        out.part = decimalAfter(params, " part=");
        out.pcrc32 = hexAfter(params, " pcrc32=");
        out.crc32 = hexAfter(params, " crc32=");
    }
    return out;
}

// Returns false only when the text is incomplete and the first =ybegin line at a line start is not
// yet ended. Otherwise it returns true with the name from that line, sanitized and kept only if
// non-empty. When no such line exists, it returns `complete` with the name reset.
bool findYencFileNameIn(std::string_view text, bool complete, std::optional<std::string>& name) {
    name.reset();
    for (std::size_t at = 0;; ++at) {
        at = text.find("=ybegin ", at);
        if (at == std::string_view::npos) {
            return complete;
        }
        // A "=ybegin " in mid-line is ignored; the loop's ++at moves the search past it.
        if (at > 0 && !isLineEnd(text[at - 1])) {
            continue;
        }
        std::size_t end = lineEndFrom(text.data(), at, text.size());
        if (end == text.size() && !complete) {
            return false;
        }
        const YencLine line = parseYencLine(text.substr(at, end - at));
        if (line.name) {
            std::string cleaned = *line.name;
            sanitizeFileName(cleaned);
            if (!cleaned.empty()) {
                name = std::move(cleaned);
            }
        }
        return true;
    }
}

YencStreamDecoder::YencStreamDecoder(int fd, std::string name, VectorLevel level,
                                     ByteBlock* buffer)
    : fd_(fd), name_(std::move(name)), level_(level), buffer_(buffer) {
    output_.emplace(fd_, buffer_);
}

// Calls the handler for the current state on the text not yet consumed, and repeats while a
// handler changes the state. One call can therefore pass from the begin line through data to the
// next part. Returns the characters consumed; the caller hands the rest in again with what
// follows.
std::size_t YencStreamDecoder::feed(std::string_view text, bool last) {
    std::size_t s = 0;
    for (;;) {
        const State was = state_;
        const std::string_view rest = text.substr(s);
        switch (state_) {
            case State::kSeekBegin:
                s += seekBegin(rest, last);
                break;
            case State::kAfterBegin:
                s += afterBegin(rest, last);
                break;
            case State::kData:
                s += decodeData(rest, last);
                break;
            case State::kAfterEnd:
                s += afterEnd(rest, last);
                break;
            case State::kDone:
                return s;
        }
        if (state_ == was) {
            return s;  // waiting for more text, or all of it read
        }
    }
}

// Passes over lines until one starts with "=ybegin ". An unfinished last line is left unconsumed
// unless `last`. Returns the position just after the begin line, before its line ends, which
// afterBegin skips.
std::size_t YencStreamDecoder::seekBegin(std::string_view text, bool last) {
    const char* p = text.data();
    const std::size_t n = text.size();
    for (std::size_t s = 0;;) {
        s = skipLineEnds(p, s, n);
        if (s >= n) {
            if (last) {
                state_ = State::kDone;
            }
            return n;
        }
        const std::size_t e = lineEndFrom(p, s, n);
        if (e == n && !last) {
            return s;
        }
        if (startsWith(text.substr(s, e - s), "=ybegin ")) {
            startSection(parseYencLine(text.substr(s, e - s)));
            state_ = State::kAfterBegin;
            return e;
        }
        s = e;
    }
}

// Takes a =ypart line if it comes first after the begin line. A first line starting with "=" that
// is not =ypart is left unconsumed, so it is decoded as data. With nothing but line ends and more
// text to come, it waits.
std::size_t YencStreamDecoder::afterBegin(std::string_view text, bool last) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t s = skipLineEnds(p, 0, n);
    if (s >= n && !last) {
        return s;
    }
    if (s < n && p[s] == '=') {
        const std::size_t e = lineEndFrom(p, s, n);
        if (e == n && !last) {
            return s;
        }
        if (startsWith(text.substr(s, e - s), "=ypart ")) {
            partLine_ = parseYencLine(text.substr(s, e - s));
            s = e;
        }
    }
    startData();
    state_ = State::kData;
    return s;
}

// The first begin line fixes the file's identity: raw name, whether it has parts, total and size.
// Later begin lines only replace begin_ and partLine_. partLine_ is reset so that the previous
// part's =ypart is never reused.
void YencStreamDecoder::startSection(const YencLine& line) {
    if (!sawPart_) {
        sawPart_ = true;
        rawName_ = line.name.value_or("");
        multiPart_ = line.part.has_value();
        total_ = line.total;
        fileSize_ = line.size;
    }
    begin_ = line;
    partLine_.reset();
    if (line.partOnLine) {
        partLine_ = line;
    }
}

// A later =ybegin continues this file only in a multi-part file, with a part number and the same
// raw name. When both lines give a total, the totals must also agree.
bool YencStreamDecoder::belongsHere(const YencLine& line) const {
    return multiPart_ && line.part && line.name && *line.name == rawName_ &&
           (!total_ || !line.total || *total_ == *line.total);
}

// The =ypart begin is 1-based: begin=384001 gives offset 384000. Without a usable one, a
// multi-part file goes on after the last recorded part, and a single-part file starts at 0.
// Writing moves only when that offset differs from where it stands now.
void YencStreamDecoder::startData() {
    const std::uint64_t next = chunkOffset_ + written_;
    std::uint64_t offset =
        multiPart_ && !parts_.empty() ? parts_.back().begin + parts_.back().size : 0;
    if (multiPart_ && partLine_ && partLine_->begin && *partLine_->begin >= 1 &&
        *partLine_->begin - 1 < kMaxFileSize) {
        offset = *partLine_->begin - 1;
    }
    if (offset != next) {
        moveTo(offset);
    }
    current_ = Part{offset, 0, 0, begin_.part.value_or(0)};
    open_ = true;
    lineStart_ = true;
}

// Decodes the data until a =yend, an unended =ybegin or the end of text. Keyword lines are
// recognized only at a line start.
std::size_t YencStreamDecoder::decodeData(std::string_view text, bool last) {
    const char* p = text.data();
    const std::size_t n = text.size();
    if (!chunk_) {
        takeRoom();
    }
    std::size_t s = 0;
    for (;;) {
        if (s >= n) {
            if (last) {
                closeSection(nullptr);
                state_ = State::kDone;
            }
            return n;
        }
        if (lineStart_) {
            s = skipLineEnds(p, s, n);
            if (s >= n) {
                continue;
            }
            // A lone "=" as the last character at a line start may begin "=y", so the text waits
            // for more.
            if (p[s] == '=' && s + 1 >= n && !last) {
                return s;  // it may start a keyword line
            }
            if (p[s] == '=' && s + 1 < n && p[s + 1] == 'y') {
                const std::size_t e = lineEndFrom(p, s, n);
                if (e == n && !last) {
                    return s;
                }
                const std::string_view line = text.substr(s, e - s);
                if (isEndLine(line)) {
                    const YencLine end = parseYencLine(line);
                    closeSection(&end);
                    state_ = State::kAfterEnd;
                    return e;
                }
                if (startsWith(line, "=ybegin ")) {
                    closeSection(nullptr);  // the next file or part begins without a =yend
                    state_ = State::kAfterEnd;
                    return s;
                }
                if (startsWith(line, "=ypart ")) {
                    s = e;
                    continue;
                }
                // Any other "=y" line is data: "=" escapes the "y".
            }
        }
        // The kernel gets at most limit_ - written_ + 64 characters. It needs room for that many
        // bytes plus 64, so at most limit_ + 128 bytes are written, inside the 256-byte slack.
        // Example: with written_ = limit_ - 10, it may read 74 characters.
        if (level_ != VectorLevel::kScalar) {
            const std::size_t room = limit_ - std::min(limit_, written_) + 64;
            std::size_t produced = 0;
            const std::size_t read = decodeYencRun(level_, p + s, std::min(n - s, room), lineStart_,
                                                   chunk_ + written_, produced);
            // A kernel that reads nothing leaves the text to the plain loop below.
            if (read > 0) {
                written_ += produced;
                s += read;
                // The kernel never stops just after an escaping "=", so the last character read
                // decides the line start.
                lineStart_ = isLineEnd(p[s - 1]);
                flushIfFull();
                continue;
            }
        }
        // One line by the plain rules: what the kernel leaves, short texts and the fallback.
        // A character gives at most one byte, so the chunk is only checked once the run ends.
        const std::size_t end = s + std::min(n - s, limit_ - std::min(limit_, written_) + 1);
        unsigned char* o = chunk_ + written_;
        bool wait = false;
        while (s < end) {
            const char c = p[s];
            if (c != '=' && !isLineEnd(c)) {
                *o++ = static_cast<unsigned char>(c - 42);
                ++s;
                lineStart_ = false;
                continue;
            }
            if (isLineEnd(c)) {
                ++s;
                lineStart_ = true;
                break;
            }
            lineStart_ = false;
            // The "=" is the last character of the text, so its partner is not in this piece.
            if (s + 1 >= n) {
                if (!last) {
                    wait = true;  // the character it escapes has not come yet
                    break;
                }
                ++s;  // a lone "=" at the very end
                break;
            }
            const char escaped = p[s + 1];
            if (isLineEnd(escaped)) {
                ++s;  // an "=" cannot escape a line end: it stands for nothing
                continue;
            }
            *o++ = static_cast<unsigned char>(escaped - 64 - 42);
            s += 2;
        }
        // written_ is taken from the write pointer, which advanced once per decoded byte.
        written_ = static_cast<std::size_t>(o - chunk_);
        flushIfFull();
        // Returning at the "=" hands it in again together with the character it escapes.
        if (wait) {
            return s;
        }
    }
}

// Consumes only the line ends after =yend, then looks through up to kLookahead lines for a =ybegin
// of this same file. When one is found, it returns that line's position, so the lines between are
// consumed and seekBegin reads the begin line. Otherwise the caller gets back everything after the
// line ends.
std::size_t YencStreamDecoder::afterEnd(std::string_view text, bool last) {
    const char* p = text.data();
    const std::size_t n = text.size();
    // The line ends after the =yend line are taken; what follows is only looked at.
    const std::size_t taken = skipLineEnds(p, 0, n);
    std::size_t s = taken;
    for (int lines = 0;; ++lines) {
        s = skipLineEnds(p, s, n);
        if (s >= n) {
            if (last) {
                state_ = State::kDone;
            }
            return taken;
        }
        const std::size_t e = lineEndFrom(p, s, n);
        if (e == n && !last) {
            return taken;
        }
        const std::string_view line = text.substr(s, e - s);
        if (startsWith(line, "=ybegin ")) {
            if (belongsHere(parseYencLine(line))) {
                state_ = State::kSeekBegin;
                return s;
            }
            state_ = State::kDone;
            return taken;
        }
        // Another encoded file, or too far to be the next part of this one.
        if (lines + 1 >= kLookahead || startsWith(line, "begin ") || startsWith(line, "=y")) {
            state_ = State::kDone;
            return taken;
        }
        s = e;
    }
}

// Settles the open part's CRC and records its size as the bytes written since its offset. The
// expected size comes from =ypart as end - begin + 1 (begin 1, end 384000 gives 384000), or from
// =ybegin size in a single-part file. A =yend size replaces it only when nothing was expected or
// the written size matched. A missing =yend counts as a size error.
void YencStreamDecoder::closeSection(const YencLine* end) {
    if (!open_) {
        return;
    }
    settleCrc();
    open_ = false;
    current_.size = chunkOffset_ + written_ - current_.begin;
    parts_.push_back(current_);
    const ull size = current_.size;
    const ull number = current_.number;

    std::optional<std::uint64_t> expected;
    if (multiPart_) {
        if (partLine_ && partLine_->begin && partLine_->end &&
            *partLine_->end >= *partLine_->begin) {
            expected = *partLine_->end - *partLine_->begin + 1;
        }
    } else {
        expected = begin_.size;
    }
    if (end && end->size && (!expected || *expected == size)) {
        expected = end->size;
    }
    if (!end) {
        core::LogLine("   yEnc data of \"%s\" ends without =yend", name_.c_str());
        ++outcome_.sizeErrors;
    } else if (expected && *expected != size) {
        if (multiPart_) {
            core::LogLine("   yEnc size error in part %llu of \"%s\" (%llu bytes, should be %llu)",
                          number, name_.c_str(), size, static_cast<ull>(*expected));
        } else {
            core::LogLine("   yEnc size error in \"%s\" (%llu bytes, should be %llu)",
                          name_.c_str(), size, static_cast<ull>(*expected));
        }
        ++outcome_.sizeErrors;
    }
    // Part CRCs are checked only in multi-part files; the =yend crc32 is kept for the whole-file
    // check in finish.
    if (multiPart_ && end && end->pcrc32 && *end->pcrc32 != current_.crc) {
        core::LogLine("   yEnc CRC error in part %llu of \"%s\"", number, name_.c_str());
        ++outcome_.crcErrors;
    }
    if (end && end->crc32) {
        fileCrc_ = end->crc32;
    }
}

// Parts are sorted by offset, and `covered` is the end of the bytes reached so far. A part
// starting beyond it leaves a gap. Example: parts at [0,100) and [150,250) give the gap 100 to 149
// and covered 250. Empty parts are skipped.
YencOutcome YencStreamDecoder::finish() {
    closeSection(nullptr);
    flush();
    output_.reset();

    std::vector<Part> parts = parts_;
    std::sort(parts.begin(), parts.end(),
              [](const Part& a, const Part& b) { return a.begin < b.begin; });
    std::uint64_t covered = 0;
    std::uint64_t largest = 0;
    bool overlap = false;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> gaps;
    for (const Part& part : parts) {
        if (part.size == 0) {
            continue;
        }
        if (part.begin > covered) {
            gaps.emplace_back(covered, part.begin);
        }
        overlap |= part.begin < covered;
        covered = std::max(covered, part.begin + part.size);
        largest = std::max(largest, part.size);
    }
    std::uint64_t fileEnd = covered;
    if (multiPart_ && fileSize_ && *fileSize_ > covered && *fileSize_ <= kMaxFileSize) {
        gaps.emplace_back(covered, *fileSize_);  // the last parts
    }

    std::uint32_t missing = 0;
    // The upper bound keeps the vector of seen part numbers small.
    if (multiPart_ && total_ && *total_ > 0 && *total_ <= 100000) {
        std::vector<bool> seen(*total_ + 1);
        for (const Part& part : parts_) {
            if (part.number >= 1 && part.number <= *total_) {
                seen[part.number] = true;
            }
        }
        for (std::uint64_t i = 1; i <= *total_; ++i) {
            if (!seen[i]) {
                core::LogLine("   yEnc part %llu of %llu of \"%s\" is missing", static_cast<ull>(i),
                              static_cast<ull>(*total_), name_.c_str());
                ++missing;
            }
        }
    }
    // Gaps are logged and counted only when no part number is missing.
    if (missing == 0 && multiPart_) {
        for (const auto& [from, to] : gaps) {
            core::LogLine("   yEnc data of \"%s\" lacks bytes %llu to %llu", name_.c_str(),
                          static_cast<ull>(from), static_cast<ull>(to - 1));
            ++missing;
        }
    }
    // Missing parts at the end: the file gets its full length, so that it can be repaired; a
    // size far beyond what the parts seen could make up is not believed.
    if (missing > 0 && fileSize_ && *fileSize_ > fileEnd && *fileSize_ <= kMaxFileSize &&
        *fileSize_ <=
            largest * std::max<std::uint64_t>(total_.value_or(0), parts_.size() + missing)) {
        // fileEnd grows only if the descriptor was extended. Example: largest part 384000 bytes
        // with total 10 allows a size of up to 3,840,000.
        if (ftruncate(fd_, static_cast<off_t>(*fileSize_)) == 0) {
            fileEnd = *fileSize_;
        }
    }
    outcome_.missingParts = missing;

    if (missing == 0 && gaps.empty() && !parts.empty()) {
        if (multiPart_ && fileSize_ && *fileSize_ != fileEnd) {
            core::LogLine("   yEnc size error in \"%s\" (%llu bytes, should be %llu)",
                          name_.c_str(), static_cast<ull>(fileEnd), static_cast<ull>(*fileSize_));
            ++outcome_.sizeErrors;
        }
        // The part CRCs are combined in offset order. With overlapping parts the check is skipped,
        // since some bytes would count twice.
        if (fileCrc_ && !overlap) {
            std::uint32_t crc = 0;
            for (const Part& part : parts) {
                crc = crc32Combine(crc, part.crc, part.size);
            }
            if (crc != *fileCrc_) {
                core::LogLine("   yEnc CRC error in \"%s\"", name_.c_str());
                ++outcome_.crcErrors;
            }
        }
    }
    outcome_.size = fileEnd;
    return outcome_;
}

// Adds the bytes written since crcFrom_ to the part's CRC while they are still in the chunk. It is
// called before every flush and close, so each byte is counted once. When no part is open, the
// mark still advances, so those bytes belong to no part.
void YencStreamDecoder::settleCrc() {
    if (open_ && written_ > crcFrom_) {
        current_.crc = crc32Update(current_.crc, chunk_ + crcFrom_, written_ - crcFrom_);
    }
    crcFrom_ = written_;
}

// limit_ is the room less the slack that whole-block stores may write past it.
void YencStreamDecoder::takeRoom() {
    const std::span<unsigned char> room = output_->room(kChunk + kSlack);
    chunk_ = room.data();
    limit_ = room.size() - kSlack;
}

// Hands on the bytes held and advances chunkOffset_ past them. With chunk_ cleared, decodeData
// takes fresh room before writing again.
void YencStreamDecoder::flush() {
    if (!chunk_) {
        return;
    }
    settleCrc();
    output_->put(written_);
    chunkOffset_ += written_;
    written_ = 0;
    crcFrom_ = 0;
    chunk_ = nullptr;
}

void YencStreamDecoder::flushIfFull() {
    if (written_ >= limit_) {
        flush();
        takeRoom();
    }
}

// A part that does not follow the one before: what is held goes out, and writing goes on at
// the part's offset. A gap left behind reads as zero bytes.
void YencStreamDecoder::moveTo(std::uint64_t offset) {
    flush();
    // The output is rebuilt around the seek, and chunkOffset_ is set to the offset, so startData
    // then finds writing where the part begins.
    output_.reset();
    lseek(fd_, static_cast<off_t>(offset), SEEK_SET);
    output_.emplace(fd_, buffer_);
    chunkOffset_ = offset;
}

}  // namespace quillmoor::decode
