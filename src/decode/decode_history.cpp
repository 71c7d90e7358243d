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

bool readWholeFile(const std::string& path, std::string& out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) == 0 && info.st_size > 0) {
        out.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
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

std::string DecodeHistory::key(const Item& item) {
    std::string k = std::to_string(item.size >> 10);
    k.push_back(' ');
    k.append(item.name);
    lowerAsciiInPlace(k);
    return k;
}

void DecodeHistory::add(Item item) {
    index_.insert(key(item));
    items_.push_back(std::move(item));
}

void DecodeHistory::loadHistory() {
    std::string content;
    if (!readWholeFile(file_, content)) {
        return;
    }
    std::size_t start = 0;
    // A final line without a line end is ignored, as a partly written entry would be.
    for (std::size_t end; (end = content.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string_view line(content.data() + start, end - start);
        if (const std::size_t cr = line.find('\r'); cr != std::string_view::npos) {
            line = line.substr(0, cr);
        }
        if (line.size() < 4) {
            continue;
        }
        const std::size_t first = line.find(' ');
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        const auto size = static_cast<std::uint32_t>(parseLeadingInteger(line, 1LL << 40));
        add(Item(size, line.substr(second + 1)));
    }
}

bool DecodeHistory::isRepost(const Item& item) const {
    return index_.count(key(item)) > 0;
}

void DecodeHistory::recordDecodedFile(Item item, const std::string& path, FileStat& slot) {
    if (isRepost(item)) {
        slot.setDisposition(FileStat::kRepost);
        unlink(path.c_str());
        return;
    }
    appendHistory(item);
    add(std::move(item));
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
