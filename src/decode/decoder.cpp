#include "decode/decoder.h"

#include <string.h>
#include <unistd.h>

#include "decode/encoding_detection.h"
#include "decode/file_naming.h"
#include "decode/item.h"
#include "decode/mime_message.h"
#include "decode/uu_decoder.h"

namespace quillmoor::decode {

namespace {

constexpr std::size_t kInitialSlots = 4;

void setExtensionFromPath(FileStat& slot, const std::string& path) {
    if (const auto dot = findExtension(path)) {
        slot.setExtension(path.c_str() + *dot + 1);
    }
}

}  // namespace

Decoder::Decoder(std::string historyFile) : history_(std::move(historyFile)) {
    results_.reserve(kInitialSlots);
    for (std::size_t i = 0; i < kInitialSlots; ++i) {
        results_.push_back(std::make_unique<FileStat>());
    }
    history_.loadHistory();
}

void Decoder::setOutputDirectory(const char* path) {
    outputDirectory_ = path ? path : ".";
}

FileStat& Decoder::slot(std::uint32_t index) {
    if (index >= results_.size()) {
        const std::size_t wanted = std::max<std::size_t>(results_.size() * 2, index + 1);
        results_.reserve(wanted);
        while (results_.size() < wanted) {
            results_.push_back(std::make_unique<FileStat>());
        }
    }
    return *results_[index];
}

int Decoder::decode(char* text, std::size_t length, bool mayHoldCr) {
    resultCount_ = 0;
    slot(0).reset();
    slot(0).setResult(FileStat::kNoEncoding);
    if (!text) {
        return kIndeterminable;
    }
    // Detection runs once per file found; where the last carriage return lies is looked up
    // once, so that text without any is not searched through again each time.
    const void* lastCr = mayHoldCr ? memrchr(text, '\r', length) : nullptr;
    const std::size_t crEnd = lastCr ? static_cast<const char*>(lastCr) - text + 1 : 0;
    if (detectEncoding(std::string_view(text, length), crEnd > 0) == EncodingKind::kMime) {
        return decodeMime(text, length);
    }
    return decodeEncodedLines(std::string_view(text, length), crEnd);
}

bool Decoder::emitFile(FileStat& slot, std::string fileName, std::string_view bytes) {
    const Item item(static_cast<std::uint32_t>(bytes.size()), fileName);
    const std::string path = makeOutputPath(fileName, outputDirectory_);
    slot.setFullPath(path.c_str());
    slot.setName(fileName.c_str());
    if (!writeOutputFile(path, bytes)) {
        return false;
    }
    history_.recordDecodedFile(item, path, slot);
    setExtensionFromPath(slot, path);
    return true;
}

int Decoder::decodeMime(char* text, std::size_t length) {
    MimeMessage message;
    const int parts = message.parse(text, length);
    for (int i = 0; i < parts; ++i) {
        const TransferClass kind = message.getPartClass(i);
        if (message.getPartSize(i) <= 8 ||
            (kind != TransferClass::kBase64 && kind != TransferClass::kUuencode)) {
            continue;
        }
        FileStat& result = slot(resultCount_);
        result.reset();
        result.setSize(static_cast<std::uint32_t>(message.getPartSize(i)));
        if (!emitFile(result, message.getPartFileName(i), message.getPartData(i))) {
            break;
        }
        ++resultCount_;
    }
    return kOk;
}

int Decoder::decodeEncodedLines(std::string_view text, std::size_t crEnd) {
    int code = kOk;
    bool opened = false;
    std::size_t cursor = 0;
    while (cursor < text.size()) {
        const std::string_view rest = text.substr(cursor);
        const EncodingKind kind = detectEncoding(rest, cursor < crEnd);
        FileStat& result = slot(resultCount_);
        result.reset();
        if (kind == EncodingKind::kNone) {
            result.setResult(FileStat::kNoEncoding);
            code = kIndeterminable;
            resultCount_ = std::max<std::uint32_t>(resultCount_, 1);
            break;
        }
        const auto found =
            kind == EncodingKind::kMime ? findMimeStyleFileName(rest) : findUuFileName(rest);
        if (!found) {
            result.setResult(FileStat::kNoFileName);
            code = kNoFileName;
            resultCount_ = std::max<std::uint32_t>(resultCount_, 1);
            break;
        }
        std::string fileName = *found;
        const std::string historyName = fileName;
        const std::string path = makeOutputPath(fileName, outputDirectory_);
        result.setFullPath(path.c_str());
        result.setName(fileName.c_str());
        const int fd = openOutputFile(path);
        if (fd < 0) {
            break;
        }
        opened = true;
        // The bytes go to the file as they are decoded rather than gathered first: the file
        // ends up the same, without holding it in memory.
        std::size_t size = 0;
        if (kind != EncodingKind::kMime) {
            size = uudecode(text, cursor,
                            kind == EncodingKind::kUuencode ? UuAlphabet::kUu : UuAlphabet::kXx,
                            [fd](std::string_view bytes) { writeAll(fd, bytes); });
        }
        close(fd);
        if (size == 0) {
            unlink(path.c_str());
            result.setResult(FileStat::kNothingDecoded);
            resultCount_ = std::max<std::uint32_t>(resultCount_, 1);
            break;
        }
        result.setSize(static_cast<std::uint32_t>(size));
        history_.recordDecodedFile(Item(static_cast<std::uint32_t>(size), historyName), path,
                                   result);
        setExtensionFromPath(result, path);
        ++resultCount_;
    }
    return opened ? kOk : code;
}

}  // namespace quillmoor::decode
