#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillmoor::decode {

// The outcome of one file the decoder attempted. The decoder keeps these as reusable result
// slots; the harvest worker reads them after each decode. Construction and destruction write
// a trace block to the standard error stream.
class FileStat {
public:
    enum Result : std::int32_t {
        kProduced = 0,
        kNoEncoding = 1,
        kNoFileName = 2,
        kNothingDecoded = 4
    };
    enum Disposition : std::int32_t { kNotRecorded = 0, kNewFile = 1, kRepost = 2 };

    FileStat();
    ~FileStat();
    FileStat(const FileStat&) = delete;
    FileStat& operator=(const FileStat&) = delete;

    void reset();

    void setExtension(const char* text);
    void setName(const char* text);
    void setFullPath(const char* text);
    void setResult(std::int32_t result) { result_ = result; }
    void setSize(std::uint32_t size) { size_ = size; }
    void setDisposition(std::int32_t disposition) { disposition_ = disposition; }
    // What the checks of a yEnc file found; the file is kept all the same.
    void setYencChecks(std::uint32_t crcErrors, std::uint32_t sizeErrors,
                       std::uint32_t missingParts) {
        crcErrors_ = crcErrors;
        sizeErrors_ = sizeErrors;
        missingParts_ = missingParts;
    }

    std::int32_t getResult() const { return result_; }
    std::uint32_t getSize() const { return size_; }
    std::int32_t getDisposition() const { return disposition_; }
    const std::string& getExtension() const;
    const std::string& getName() const;
    const std::string& getFullPath() const;
    bool hasExtension() const { return extension_.has_value(); }
    std::uint32_t getCrcErrors() const { return crcErrors_; }
    std::uint32_t getSizeErrors() const { return sizeErrors_; }
    std::uint32_t getMissingParts() const { return missingParts_; }

private:
    void trace(const char* what) const;

    std::int32_t result_ = 0;
    std::uint32_t size_ = 0;
    std::optional<std::string> extension_;
    std::optional<std::string> name_;
    std::optional<std::string> fullPath_;
    std::int32_t disposition_ = 0;
    std::uint32_t crcErrors_ = 0;
    std::uint32_t sizeErrors_ = 0;
    std::uint32_t missingParts_ = 0;
};

}  // namespace quillmoor::decode
