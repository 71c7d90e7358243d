/*
 * Runs the decode of one article: decode() resets the results, detects the encoding and sends MIME
 * text to decodeMime and all else to decodeEncodedLines, which takes the files in the article one
 * after another. Each file gets a FileStat slot numbered by resultCount_ and a unique path from
 * nameOutput. Its bytes are written by the uu/xx or yEnc stream decoders or by emitFile, then
 * recordOutput runs the repost test, which may delete it again. Slots are reused across calls and
 * reset before each use; only the first resultCount_ count as results.
 */
#include "decode/decoder.h"

#include <unistd.h>

#include "decode/file_naming.h"
#include "decode/file_output.h"
#include "decode/line_scan.h"
#include "decode/mime_message.h"
#include "decode/uu_decoder.h"
#include "decode/yenc_decoder.h"

namespace quillmoor::decode {

namespace {

constexpr std::size_t kInitialSlots = 4;

void setExtensionFromPath(FileStat& slot, const std::string& path) {
    if (const auto dot = findExtension(path)) {
        slot.setExtension(path.c_str() + *dot + 1);
    }
}

}  // namespace

// Slots are heap objects behind unique_ptr, so a reference from slot() stays valid when results_
// grows.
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
        // Grows at least to double: with 4 slots, index 4 gives 8 slots and index 20 gives 21.
        const std::size_t wanted = std::max<std::size_t>(results_.size() * 2, index + 1);
        results_.reserve(wanted);
        while (results_.size() < wanted) {
            results_.push_back(std::make_unique<FileStat>());
        }
    }
    return *results_[index];
}

void Decoder::startResults() {
    resultCount_ = 0;
    // Slot 0 says no encoding until something better is found, so a call that decodes nothing
    // still has one meaningful slot.
    slot(0).reset();
    slot(0).setResult(FileStat::kNoEncoding);
}

int Decoder::decode(char* text, std::size_t length, bool mayHoldCr) {
    startResults();
    if (!text) {
        return kIndeterminable;
    }
    // Detection runs once per file found; where the last carriage return lies is looked up
    // once, so that text without any is not searched through again each time.
    ArticleText article(text, length, mayHoldCr);
    if (detect(article) == EncodingKind::kMime) {
        return decodeMime(text, length);
    }
    return decodeEncodedLines(article);
}

EncodingKind Decoder::detect(ArticleText& article) {
    // Text in memory is whole, so one pass decides; an article read from a file is read further
    // until detectSavedEncoding answers, which it always does once the text is complete.
    if (!article.fromFile()) {
        return detectEncoding(article.view(), article.mayHoldCrAhead());
    }
    for (;;) {
        if (const auto kind = detectSavedEncoding(article.view(), article.complete())) {
            return *kind;
        }
        article.more();
    }
}

std::string Decoder::nameOutput(FileStat& slot, std::string& fileName) {
    // makeOutputPath may shorten or mangle fileName; the slot gets the name actually used.
    std::string path = makeOutputPath(fileName, outputDirectory_);
    slot.setFullPath(path.c_str());
    slot.setName(fileName.c_str());
    return path;
}

void Decoder::recordOutput(FileStat& slot, const Item& item, const std::string& path) {
    history_.recordDecodedFile(item, path, slot);
    setExtensionFromPath(slot, path);
}

bool Decoder::emitFile(FileStat& slot, std::string fileName, std::string_view bytes) {
    // The item takes the name before nameOutput changes it, so the history keeps the poster's name
    // rather than the mangled one.
    const Item item(static_cast<std::uint32_t>(bytes.size()), fileName);
    const std::string path = nameOutput(slot, fileName);
    if (!writeOutputFile(path, bytes)) {
        return false;
    }
    recordOutput(slot, item, path);
    return true;
}

int Decoder::decodeMime(char* text, std::size_t length) {
    MimeMessage message;
    const int parts = message.parse(text, length);
    for (int i = 0; i < parts; ++i) {
        const TransferClass kind = message.getPartClass(i);
        // Parts of 8 bytes or less, and parts other than base64 or uuencode, are skipped without
        // using a slot.
        if (message.getPartSize(i) <= 8 ||
            (kind != TransferClass::kBase64 && kind != TransferClass::kUuencode)) {
            continue;
        }
        FileStat& result = slot(resultCount_);
        result.reset();
        result.setSize(static_cast<std::uint32_t>(message.getPartSize(i)));
        if (!emitFile(result, message.getPartFileName(i), message.getPartData(i))) {
            // A file that cannot be created ends the loop; the files already written stay counted.
            break;
        }
        ++resultCount_;
    }
    if (resultCount_ == 0) {
        // Posters add "Content-Transfer-Encoding: 8bit" to yEnc articles; the MIME parser finds
        // no part of its own there, so the yEnc data is decoded as in an article without it.
        const std::string_view whole(text, length);
        for (std::size_t at = whole.find("=ybegin "); at != std::string_view::npos;
             at = whole.find("=ybegin ", at + 1)) {
            // Only a "=ybegin " at the start of a line counts, one at offset 0 excluded; the first
            // such line starts the yEnc decode, whose result is returned.
            if (at > 0 && isLineEnd(whole[at - 1])) {
                ArticleText rest(text + at, length - at, true);
                return decodeEncodedLines(rest);
            }
        }
    }
    return kOk;
}

int Decoder::decodeEncodedLines(ArticleText& article) {
    int code = kOk;
    bool opened = false;
    for (;;) {
        // Reads on while the view is empty, so a stretch between files does not end the loop
        // early.
        while (article.view().empty() && article.more()) {
        }
        if (article.view().empty()) {
            break;
        }
        const EncodingKind kind = detect(article);
        FileStat& result = slot(resultCount_);
        result.reset();
        if (kind == EncodingKind::kNone) {
            result.setResult(FileStat::kNoEncoding);
            code = kIndeterminable;
            // The failing slot counts only when no file came before it; after earlier files
            // resultCount_ is unchanged and this slot lies past the results.
            resultCount_ = std::max<std::uint32_t>(resultCount_, 1);
            break;
        }
        std::optional<std::string> found;
        if (kind == EncodingKind::kMime) {
            const std::span<char> rest = article.restAsOnWire();
            found = findMimeStyleFileName(std::string_view(rest.data(), rest.size()));
        } else if (kind == EncodingKind::kYenc) {
            // The name finders answer false while the name may lie beyond what has been read, so
            // reading goes on until they decide.
            while (!findYencFileNameIn(article.view(), article.complete(), found)) {
                article.more();
            }
        } else {
            while (!findUuFileNameIn(article.view(), article.complete(), found)) {
                article.more();
            }
        }
        if (!found) {
            result.setResult(FileStat::kNoFileName);
            code = kNoFileName;
            resultCount_ = std::max<std::uint32_t>(resultCount_, 1);
            break;
        }
        std::string fileName = *found;
        // Kept before nameOutput can mangle fileName, for the same reason as in emitFile.
        const std::string historyName = fileName;
        const std::string path = nameOutput(result, fileName);
        const int fd = openOutputFile(path);
        if (fd < 0) {
            // A failed open leaves code as it was; if an earlier file was opened, the call still
            // returns kOk.
            break;
        }
        opened = true;
        // The bytes go to the file as they are decoded rather than gathered first: the file
        // ends up the same, without holding it in memory.
        std::size_t size = 0;
        if (kind == EncodingKind::kYenc) {
            size = decodeYencFile(article, fd, result);
        } else if (kind != EncodingKind::kMime) {
            // A MIME kind found here is not decoded in this loop: size stays 0, so its file is
            // removed and the slot says nothing was decoded.
            size = decodeUuFile(article, kind, fd);
        }
        close(fd);
        if (size == 0) {
            unlink(path.c_str());
            result.setResult(FileStat::kNothingDecoded);
            resultCount_ = std::max<std::uint32_t>(resultCount_, 1);
            break;
        }
        result.setSize(static_cast<std::uint32_t>(size));
        recordOutput(result, Item(static_cast<std::uint32_t>(size), historyName), path);
        ++resultCount_;
    }
    // Any file opened in this call makes the result kOk, whatever failed after it.
    return opened ? kOk : code;
}

std::size_t Decoder::decodeUuFile(ArticleText& article, EncodingKind kind, int fd) {
    FileOutput output(fd, &outputBuffer_);
    UuStreamDecoder decoder(kind == EncodingKind::kUuencode ? UuAlphabet::kUu : UuAlphabet::kXx,
                            output);
    for (;;) {
        const bool last = article.complete();
        // Only the bytes the decoder reports as used are dropped; what it leaves stays in the view
        // for the next feed after more() adds text, and last tells it none will follow.
        article.drop(decoder.feed(article.view(), last));
        if (decoder.done() || last) {
            return decoder.finish();
        }
        article.more();
    }
}

std::size_t Decoder::decodeYencFile(ArticleText& article, int fd, FileStat& slot) {
    YencStreamDecoder decoder(fd, slot.getName(), yencVectorLevel(), &outputBuffer_);
    for (;;) {
        const bool last = article.complete();
        article.drop(decoder.feed(article.view(), last));
        if (decoder.done() || last) {
            const YencOutcome outcome = decoder.finish();
            slot.setYencChecks(outcome.crcErrors, outcome.sizeErrors, outcome.missingParts);
            return outcome.size;
        }
        article.more();
    }
}

}  // namespace quillmoor::decode
