/*
 * Keeps the decode history as one flat name buffer, an entry array and an open-addressed index of
 * entry numbers, and reads and appends the text history file. loadHistory reads the whole file and
 * passes each complete line to add. add copies the name into the buffer, appends an entry and
 * inserts it into the index, rebuilding the index with grow when it would pass half full. isRepost
 * and recordDecodedFile hash the candidate with repostHash and probe the index through contains.
 * Entries are only ever added.
 */
#include "decode/decode_history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "decode/text_util.h"

namespace quillmoor::decode {

namespace {

// Reads until read returns zero or less, growing the buffer to at least 64 KiB and then by
// doubling; the final resize trims it to the bytes read. It is false only when the file cannot be
// opened.
bool readWholeFile(const std::string& path, ByteBlock& out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info;
    std::size_t size = 0;
    // The stat size only reserves room ahead; the loop reads on regardless of it.
    if (fstat(fd, &info) == 0 && info.st_size > 0) {
        out.reserve(static_cast<std::size_t>(info.st_size) + 1);
    }
    for (;;) {
        if (size == out.size()) {
            out.resize(std::max<std::size_t>(size * 2, 1u << 16));
        }
        const ssize_t got = read(fd, out.data() + size, out.size() - size);
        if (got <= 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    out.resize(size);
    close(fd);
    return true;
}

}  // namespace

std::string historyDate() {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d%s%04d", local.tm_mday, kMonths[local.tm_mon % 12],
                  local.tm_year + 1900);
    return text;
}

DecodeHistory::DecodeHistory(std::string file) : file_(std::move(file)) {}

namespace {

std::uint64_t repostHash(std::uint32_t size, std::string_view name) {
    // The size enters only as whole kibibytes and the name only lower-cased, so every pair that
    // contains() counts as equal hashes alike; sizes 2048 and 3000 both give 2. The final shift
    // folds high bits into the low ones that the index mask uses.
    std::uint64_t h = 0xcbf29ce484222325ull ^ (size >> 10);
    for (char c : name) {
        h = (h ^ static_cast<unsigned char>(lowerAscii(c))) * 0x100000001b3ull;
    }
    return h ^ (h >> 29);
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

void DecodeHistory::grow() {
    // Rebuilds the index at twice the size (1024 at first) and reinserts every entry, the newest
    // included; the size stays a power of two so that masking with size - 1 picks a slot.
    std::vector<std::uint32_t> slots(slots_.empty() ? 1024 : slots_.size() * 2, 0);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        std::size_t at = entries_[i].hash & mask;
        while (slots[at] != 0) {
            at = (at + 1) & mask;
        }
        slots[at] = static_cast<std::uint32_t>(i + 1);
    }
    slots_.swap(slots);
}

void DecodeHistory::add(std::uint32_t size, std::string_view name) {
    const std::uint64_t hash = repostHash(size, name);
    const std::size_t offset = names_.size();
    names_.resize(offset + name.size());
    if (!name.empty()) {
        std::memcpy(names_.data() + offset, name.data(), name.size());
    }
    entries_.push_back(Entry{hash, offset, static_cast<std::uint32_t>(name.size()), size});
    // Keeps the index at most half full, so probing always meets an empty slot. The first add
    // finds no slots (2 > 0) and builds 1024; the 513th gives 1026 > 1024 and doubles to 2048.
    // grow() has already placed the new entry, hence the return.
    if (entries_.size() * 2 > slots_.size()) {
        grow();
        return;
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at] != 0) {
        at = (at + 1) & mask;
    }
    // Slots hold entry number + 1, so 0 stays free as the empty mark.
    slots_[at] = static_cast<std::uint32_t>(entries_.size());
}

bool DecodeHistory::contains(std::uint64_t hash, std::uint32_t size, std::string_view name) const {
    if (slots_.empty()) {
        return false;
    }
    const std::size_t mask = slots_.size() - 1;
    // Probing ends at the first empty slot. The hash is the cheap first filter; size in kibibytes
    // and the name ignoring case are still compared, since different keys can share a hash.
    for (std::size_t at = hash & mask; slots_[at] != 0; at = (at + 1) & mask) {
        const Entry& entry = entries_[slots_[at] - 1];
        if (entry.hash == hash && (entry.size >> 10) == (size >> 10) &&
            sameIgnoringCase(nameOf(entry), name)) {
            return true;
        }
    }
    return false;
}

void DecodeHistory::loadHistory() {
    ByteBlock block;
    if (!readWholeFile(file_, block)) {
        return;
    }
    const std::string_view content = block.view();
    names_.reserve(names_.size() + content.size());
    std::size_t lines = 0;
    // A first pass counts line ends so entries_ is reserved once; names_ gets room for the whole
    // content, which bounds all the names.
    for (const char *p = content.data(), *end = p + content.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p) {
        ++lines;
    }
    entries_.reserve(entries_.size() + lines);
    std::size_t start = 0;
    // A final line without a line end is ignored, as a partly written entry would be.
    for (std::size_t end; (end = content.find('\n', start)) != std::string_view::npos;
         start = end + 1) {
        std::string_view line(content.data() + start, end - start);
        // Everything from the first carriage return on is dropped, which also ends a CR LF line.
        if (const std::size_t cr = line.find('\r'); cr != std::string_view::npos) {
            line = line.substr(0, cr);
        }
        if (line.size() < 4) {
            continue;
        }
        // The name is everything after the second space, spaces included: "2048 d my pic.jpg"
        // gives "my pic.jpg" with size 2048.
        const std::size_t first = line.find(' ');
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        const auto size = static_cast<std::uint32_t>(parseLeadingInteger(line, 1LL << 40));
        add(size, line.substr(second + 1));
    }
}

bool DecodeHistory::isRepost(const Item& item) const {
    return contains(repostHash(item.size, item.name), item.size, item.name);
}

void DecodeHistory::recordDecodedFile(Item item, const std::string& path, FileStat& slot) {
    // The test comes before add, so a file decoded twice in one run is a repost the second time,
    // and its file at path is removed.
    if (isRepost(item)) {
        slot.setDisposition(FileStat::kRepost);
        unlink(path.c_str());
        return;
    }
    appendHistory(item);
    add(item.size, item.name);
    slot.setDisposition(FileStat::kNewFile);
}

void DecodeHistory::appendHistory(const Item& item) const {
    std::FILE* out = std::fopen(file_.c_str(), "a");
    if (!out) {
        return;
    }
    std::fprintf(out, "%lu %s %s\n", static_cast<unsigned long>(item.size), historyDate().c_str(),
                 item.name.c_str());
    std::fclose(out);
}

}  // namespace quillmoor::decode
