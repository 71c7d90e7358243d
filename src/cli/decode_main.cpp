// quillmoor-decode: decodes saved articles with the harvest's own decoder, so that articles kept
// by other newsreaders can be unpacked (and reposts recognised) the same way a run would.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "decode/byte_block.h"
#include "decode/decoder.h"

namespace {

using quillmoor::decode::Decoder;
using quillmoor::decode::FileStat;

void usage(std::FILE* to) {
    std::fprintf(to, "usage: quillmoor-decode [-o DIR] FILE...\n");
}

using quillmoor::decode::ByteBlock;

// Reads a saved article into `out` in the form it has on the wire: saved articles usually end
// their lines with a bare LF, and every line of an article ends with CR LF, which is what the
// decoder's MIME rules expect. The file is read in pieces small enough to stay in the cache
// while they are converted.
bool readArticle(const char* path, ByteBlock& out) {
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
    constexpr std::size_t kPiece = 1u << 18;
    const std::unique_ptr<char[]> piece(new char[kPiece]);
    // A guess that holds for 76-character lines; the block grows when it does not.
    out.reserve(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) / 64 * 65 + kPiece
                                 : kPiece * 2);
    std::size_t size = 0;
    char previous = '\0';
    for (;;) {
        const ssize_t got = read(fd, piece.get(), kPiece);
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
        const char* p = piece.get();
        const char* const end = p + got;
        // At most every byte is a bare LF that becomes two.
        out.resize(size + 2 * static_cast<std::size_t>(got));
        char* o = out.data() + size;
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
        size = static_cast<std::size_t>(o - out.data());
    }
    out.resize(size);
    close(fd);
    return true;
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
        ByteBlock article;
        if (!readArticle(argv[i], article)) {
            std::fprintf(stderr, "quillmoor-decode: %s: %s\n", argv[i], std::strerror(errno));
            status = 1;
            continue;
        }
        decoder.decode(article.data(), article.size());
        if (!report(argv[i], decoder)) {
            status = 1;
        }
        std::fflush(stdout);
    }
    return status;
}
