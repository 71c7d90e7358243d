#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "decode/decoder.h"

// Decodes into a scratch directory that is emptied after every input, with a fresh history,
// so each input runs alone. Every file written must lie directly in the output directory.
namespace {

std::string scratch;

void emptyDirectory(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        return;
    }
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            unlink((path + "/" + name).c_str());
        }
    }
    closedir(dir);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/quillmoor-fuzz-XXXXXX";
    scratch = mkdtemp(pattern);
    mkdir((scratch + "/out").c_str(), 0700);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string out = scratch + "/out";
    unlink((scratch + "/decodes").c_str());
    {
        quillmoor::decode::Decoder decoder(scratch + "/decodes");
        decoder.setOutputDirectory(out.c_str());
        std::string text(reinterpret_cast<const char*>(data), size);
        const int code = decoder.decode(&text);
        if (code < 0 || code > 2) {
            __builtin_trap();
        }
        for (std::uint32_t i = 0; i < decoder.getResultCount(); ++i) {
            const auto& result = decoder.getResultAt(i);
            const std::string& path = result.getFullPath();
            if (!path.empty() && (path.compare(0, out.size() + 1, out + "/") != 0 ||
                                  path.find('/', out.size() + 1) != std::string::npos)) {
                __builtin_trap();  // a name from the article left the output directory
            }
        }
    }
    emptyDirectory(out);
    return 0;
}
