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

#include "decode/decoder.h"

namespace {

using quillmoor::decode::Decoder;
using quillmoor::decode::FileStat;

void usage(std::FILE* to) {
    std::fprintf(to, "usage: quillmoor-decode [-o DIR] FILE...\n");
}

// Opens a saved article for reading; -1 with errno set when it cannot be read as a file.
int openArticle(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

// What the checks of a yEnc file found, as ", 1 CRC error, 2 parts missing"; empty when
// nothing or when the encoding has no checks.
std::string checkNotes(const FileStat& result) {
    std::string notes;
    auto add = [&notes](std::uint32_t count, const char* one, const char* many) {
        if (count > 0) {
            notes += ", " + std::to_string(count) + " " + (count == 1 ? one : many);
        }
    };
    add(result.getCrcErrors(), "CRC error", "CRC errors");
    add(result.getSizeErrors(), "size error", "size errors");
    add(result.getMissingParts(), "part missing", "parts missing");
    return notes;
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
                    std::printf("%s: decoded %s (%u bytes)%s\n", file, result.getFullPath().c_str(),
                                result.getSize(), checkNotes(result).c_str());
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
        // Saved articles usually end their lines with a bare LF; the decoder reads them as
        // the CR LF ended text they were on the wire.
        const int fd = openArticle(argv[i]);
        const int code = fd < 0 ? -1 : decoder.decodeFile(fd);
        if (code < 0) {
            std::fprintf(stderr, "quillmoor-decode: %s: %s\n", argv[i], std::strerror(errno));
            if (fd >= 0) {
                close(fd);
            }
            status = 1;
            continue;
        }
        close(fd);
        if (!report(argv[i], decoder)) {
            status = 1;
        }
        std::fflush(stdout);
    }
    return status;
}
