// The Decoder's entry for saved articles: the article is read a piece at a time, and large
// bodies are decoded as they are read, so that neither the article nor the decoded file is
// held whole in memory.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "decode/base64_decoder.h"
#include "decode/body_watch.h"
#include "decode/decoder.h"
#include "decode/file_naming.h"
#include "decode/file_output.h"
#include "decode/mime_message.h"

namespace quillmoor::decode {

namespace {

// How much of a MIME article's start is read for its fields: a few reads' worth, up to a
// limit. An article that ends within it is decoded whole, as that costs no more.
constexpr std::size_t kHeadReads = 4;
constexpr std::size_t kHeadLimit = 1u << 16;

// The length of the start of `raw` that gives the first `wireLength` characters of its
// on-wire form; `wireLength` lies just after an LF.
std::size_t rawLengthOf(std::string_view raw, std::size_t wireLength) {
    std::size_t wire = 0;
    char previous = '\0';
    std::size_t i = 0;
    for (; i < raw.size() && wire < wireLength; ++i) {
        wire += raw[i] == '\n' && previous != '\r' ? 2 : 1;
        previous = raw[i];
    }
    return i;
}

// A file without a name in `directory`, to be linked in under its name once it is known to
// stand; -1 where the file system cannot make one.
int openUnnamedFile(const std::string& directory) {
    return open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                0644);
}

bool linkUnnamedFile(int fd, const std::string& path) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

int Decoder::decodeFile(int fd, std::size_t readSize) {
    startResults();
    ArticleText article(fd, readSize);
    const int code = detect(article) == EncodingKind::kMime ? decodeSavedMime(article, readSize)
                                                            : decodeEncodedLines(article);
    if (article.error() != 0) {
        errno = article.error();
        return -1;
    }
    return code;
}

int Decoder::decodeSavedMime(ArticleText& article, std::size_t readSize) {
    if (const auto code = streamBase64Body(article, readSize)) {
        return *code;
    }
    const std::span<char> whole = article.restAsOnWire();
    return decodeMime(whole.data(), whole.size());
}

std::optional<int> Decoder::streamBase64Body(ArticleText& article, std::size_t readSize) {
    const std::size_t headSize = std::min(kHeadLimit, kHeadReads * readSize);
    while (article.view().size() <= headSize && article.more()) {
    }
    if (article.complete() || !article.canRewind()) {
        return std::nullopt;
    }
    const std::string_view raw = article.view().substr(0, headSize);
    ByteBlock head;
    char previous = '\0';
    appendAsOnWire(head, raw, previous);
    const auto plan = MimeMessage::planBase64Body(head.data(), head.size(), false);
    if (!plan) {
        return std::nullopt;
    }
    // The bytes go to a file without a name until the whole body has been seen: only then is
    // it certain that the article is what the head promised.
    const int fd = openUnnamedFile(outputDirectory_);
    if (fd < 0) {
        return std::nullopt;
    }
    article.drop(rawLengthOf(raw, plan->bodyStart));
    BodyWatch watch;
    std::uint64_t watched = article.offset();
    std::size_t size = 0;
    bool ended = false;
    bool plain = true;
    {
        FileOutput output(fd, &outputBuffer_);
        for (;;) {
            const std::string_view view = article.view();
            const bool last = article.complete();
            if (!watch.pass(view.substr(watched - article.offset()))) {
                plain = false;
                break;
            }
            watched = article.offset() + view.size();
            if (ended) {
                article.drop(view.size());
            } else {
                const std::span<unsigned char> room = output.room(base64StepCapacity(view.size()));
                const Base64Step step = decodeBase64Step(view, last, room.data());
                output.put(step.produced);
                size += step.produced;
                ended = step.ended;
                article.drop(step.consumed);
            }
            if (last) {
                break;
            }
            article.more();
        }
    }

    if (plain && size > 8) {  // parts of eight bytes or less are not written
        FileStat& result = slot(0);
        result.reset();
        result.setSize(static_cast<std::uint32_t>(size));
        std::string fileName = plan->fileName;
        const Item item(static_cast<std::uint32_t>(size), fileName);
        const std::string path = nameOutput(result, fileName);
        plain = linkUnnamedFile(fd, path);
        if (plain) {
            recordOutput(result, item, path);
            ++resultCount_;
        }
    }
    close(fd);
    if (!plain) {
        startResults();
        article.rewind();
        return std::nullopt;
    }
    return kOk;
}

}  // namespace quillmoor::decode
