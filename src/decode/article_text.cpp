#include "decode/article_text.h"

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillmoor::decode {

ArticleText::ArticleText(char* text, std::size_t length, bool mayHoldCr)
    : data_(text), end_(length), complete_(true) {
    const void* lastCr = mayHoldCr && text ? memrchr(text, '\r', length) : nullptr;
    crEnd_ = lastCr ? static_cast<const char*>(lastCr) - text + 1 : 0;
}

ArticleText::ArticleText(int fd, std::size_t readSize)
    : fd_(fd), start_(lseek(fd, 0, SEEK_CUR)), readSize_(std::max<std::size_t>(readSize, 1)) {
    buffer_.resize(2 * readSize_);
    data_ = buffer_.data();
}

bool ArticleText::more() {
    if (complete_) {
        return false;
    }
    // The view moves to the front once it has no room behind it; the buffer grows only when
    // the view fills it.
    const std::size_t held = end_ - begin_;
    if (buffer_.size() - end_ < readSize_ && begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, held);
        begin_ = 0;
        end_ = held;
    }
    if (buffer_.size() - end_ < readSize_) {
        buffer_.resize(std::max(end_ + readSize_, 2 * end_));
    }
    data_ = buffer_.data();
    for (;;) {
        const ssize_t got = read(fd_, data_ + end_, buffer_.size() - end_);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            error_ = got < 0 ? errno : 0;
            complete_ = true;
            return false;
        }
        end_ += static_cast<std::size_t>(got);
        return true;
    }
}

void ArticleText::drop(std::size_t count) {
    begin_ += count;
    offset_ += count;
}

void ArticleText::readAll() {
    while (more()) {
    }
}

std::span<char> ArticleText::restAsOnWire() {
    if (!fromFile()) {
        return {data_ + begin_, end_ - begin_};
    }
    readAll();
    // A view starts at the article's start or past a run of line ends, so an LF there never
    // belongs to a CR before it.
    char previous = '\0';
    wire_.resize(0);
    appendAsOnWire(wire_, view(), previous);
    return {wire_.data(), wire_.size()};
}

bool ArticleText::rewind() {
    if (!canRewind() || lseek(fd_, start_, SEEK_SET) != start_) {
        return false;
    }
    begin_ = end_ = 0;
    offset_ = 0;
    complete_ = false;
    error_ = 0;
    return true;
}

void appendAsOnWire(ByteBlock& out, std::string_view text, char& previous) {
    std::size_t size = out.size();
    // At most every byte is a bare LF that becomes two.
    out.resize(size + 2 * text.size());
    char* o = out.data() + size;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
        const char* stop = lf ? lf : end;
        std::memcpy(o, p, stop - p);
        o += stop - p;
        if (stop > p) {
            previous = stop[-1];
        }
        if (!lf) {
            break;
        }
        if (previous != '\r') {
            *o++ = '\r';
        }
        *o++ = '\n';
        previous = '\n';
        p = lf + 1;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

}  // namespace quillmoor::decode
