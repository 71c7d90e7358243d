// quillmoor-decode: decodes saved articles with the harvest's own decoder, so that articles kept
// by other newsreaders can be unpacked (and reposts recognised) the same way a run would.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "decode/byte_block.h"
#include "decode/decoder.h"
#include "decode/encoding_detection.h"

namespace {

using quillmoor::decode::Decoder;
using quillmoor::decode::FileStat;

void usage(std::FILE* to) {
    std::fprintf(to, "usage: quillmoor-decode [-o DIR] FILE...\n");
}

using quillmoor::decode::ByteBlock;

// Reads the whole file into the block (a regular file; a directory is refused).
bool readWholeFile(const char* path, ByteBlock& out) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        errno = EISDIR;
        return false;
    }
    out.reserve(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 1u << 16);
    std::size_t size = 0;
    for (;;) {
        if (size == out.size()) {
            out.resize(std::max<std::size_t>(size * 2, 1u << 16));
        }
        const ssize_t got =
            read(fd, out.data() + size, std::min<std::size_t>(out.size() - size, 1u << 20));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int saved = errno;
            close(fd);
            errno = saved;
            return false;
        }
        if (got == 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    out.resize(size);
    close(fd);
    return true;
}

// Saved articles usually end their lines with a bare LF; on the wire every line ends with
// CR LF, which is what the decoder's MIME rules expect.
ByteBlock toWireLineEnds(std::string_view saved) {
    const char* const text = saved.data();
    const char* const end = text + saved.size();
    std::size_t bare = 0;
    for (const char* p = text;
         p < end && (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p) {
        if (p == text || p[-1] != '\r') {
            ++bare;
        }
    }
    ByteBlock wire(saved.size() + bare);
    wire.resize(saved.size() + bare);
    char* o = wire.data();
    for (const char* p = text; p < end;) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
        const char* stop = lf ? lf : end;
        std::memcpy(o, p, stop - p);
        o += stop - p;
        if (!lf) {
            break;
        }
        if (lf == text || lf[-1] != '\r') {
            *o++ = '\r';
        }
        *o++ = '\n';
        p = lf + 1;
    }
    wire.resize(o - wire.data());
    return wire;
}

// Prints one line per result; true when the article gave at least one file.
bool report(const char* file, const Decoder& decoder) {
    bool yielded = false;
    if (decoder.getResultCount() == 0) {
        std::printf("%s: nothing to decode\n", file);
    }
    for (std::uint32_t i = 0; i < decoder.getResultCount(); ++i) {
        const FileStat& result = decoder.getResultAt(i);
        switch (result.getResult()) {
            case FileStat::kProduced:
                yielded = true;
                if (result.getDisposition() == FileStat::kRepost) {
                    std::printf("%s: repost of %s (%u bytes), not kept\n", file,
                                result.getName().c_str(), result.getSize());
                } else {
                    std::printf("%s: decoded %s (%u bytes)\n", file, result.getFullPath().c_str(),
                                result.getSize());
                }
                break;
            case FileStat::kNoEncoding:
                std::printf("%s: indeterminable encoding type\n", file);
                break;
            case FileStat::kNoFileName:
                std::printf("%s: no binary filename\n", file);
                break;
            default:
                std::printf("%s: nothing decoded\n", file);
                break;
        }
    }
    return yielded;
}

}  // namespace

int main(int argc, char** argv) {
    const char* outputDirectory = nullptr;
    int opt;
    while ((opt = getopt(argc, argv, "ho:")) != -1) {
        switch (opt) {
            case 'o':
                outputDirectory = optarg;
                break;
            case 'h':
                usage(stdout);
                return 0;
            default:
                usage(stderr);
                return 2;
        }
    }
    if (optind >= argc) {
        usage(stderr);
        return 2;
    }

    Decoder decoder;
    if (outputDirectory) {
        std::string directory = outputDirectory;
        while (directory.size() > 1 && directory.back() == '/') {
            directory.pop_back();
        }
        if (mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "quillmoor-decode: %s: %s\n", directory.c_str(),
                         std::strerror(errno));
            return 2;
        }
        decoder.setOutputDirectory(directory.c_str());
    }

    int status = 0;
    for (int i = optind; i < argc; ++i) {
        ByteBlock saved;
        if (!readWholeFile(argv[i], saved)) {
            std::fprintf(stderr, "quillmoor-decode: %s: %s\n", argv[i], std::strerror(errno));
            status = 1;
            continue;
        }
        // Without any CR and without MIME, the CR LF form decodes exactly like the LF form
        // (the decoder ends lines at either and skips runs of both), so the text is decoded
        // as read and the copy is spared. MIME needs the wire form.
        if (!saved.empty() && !memrchr(saved.data(), '\r', saved.size()) &&
            quillmoor::decode::detectEncoding(saved.view(), false) !=
                quillmoor::decode::EncodingKind::kMime) {
            decoder.decode(saved.data(), saved.size(), false);
        } else {
            ByteBlock article = toWireLineEnds(saved.view());
            decoder.decode(article.data(), article.size());
        }
        if (!report(argv[i], decoder)) {
            status = 1;
        }
        std::fflush(stdout);
    }
    return status;
}
