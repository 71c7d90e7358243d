// quillmoor-decode: decodes saved articles with the harvest's own decoder, so that articles kept
// by other newsreaders can be unpacked (and reposts recognised) the same way a run would.

#include <fcntl.h>
#include <sys/mman.h>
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

// A saved article mapped copy-on-write: the decoder may change the text it is given, which
// must never reach the file.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile() {
        if (data_) {
            munmap(data_, size_);
        }
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool open(const char* path) {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        struct stat info;
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            const int saved = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
            ::close(fd);
            errno = saved;
            return false;
        }
        size_ = static_cast<std::size_t>(info.st_size);
        if (size_ > 0) {
            void* memory = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
            if (memory == MAP_FAILED) {
                const int saved = errno;
                ::close(fd);
                errno = saved;
                return false;
            }
            data_ = static_cast<char*>(memory);
        }
        ::close(fd);
        return true;
    }

    char* data() { return data_; }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data_, size_}; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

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
        MappedFile mapped;
        if (!mapped.open(argv[i])) {
            std::fprintf(stderr, "quillmoor-decode: %s: %s\n", argv[i], std::strerror(errno));
            status = 1;
            continue;
        }
        // Without any CR and without MIME, the CR LF form decodes exactly like the LF form
        // (the decoder ends lines at either and skips runs of both), so the mapped file is
        // decoded as it lies and the copy is spared. MIME needs the wire form.
        if (mapped.size() > 0 && !std::memchr(mapped.data(), '\r', mapped.size()) &&
            quillmoor::decode::detectEncoding(mapped.view()) !=
                quillmoor::decode::EncodingKind::kMime) {
            decoder.decode(mapped.data(), mapped.size());
        } else {
            ByteBlock article = toWireLineEnds(mapped.view());
            decoder.decode(article.data(), article.size());
        }
        if (!report(argv[i], decoder)) {
            status = 1;
        }
        std::fflush(stdout);
    }
    return status;
}
