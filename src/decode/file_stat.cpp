/*
 * Stores the outcome of one decoded file as numbers and three optional texts, where a null pointer
 * clears a text. Getters return one shared empty string for an unset text, so only hasExtension
 * tells unset from empty. Construction and destruction dump the texts to stderr.
 */
#include "decode/file_stat.h"

#include <cstdio>

#include "decode/text_util.h"

namespace quillmoor::decode {

namespace {

const std::string kEmpty;

// Prints "<null>" for an unset text, so the trace tells it apart from an empty one.
const char* orNull(const std::optional<std::string>& text) {
    return text ? text->c_str() : "<null>";
}

}  // namespace

FileStat::FileStat() {
    trace("New FileStat[%p](void)\n");
}

FileStat::~FileStat() {
    trace("Delete FileStat[%p](void)\n");
}

// `what` is a printf format that must consume exactly one pointer argument, the object's address.
void FileStat::trace(const char* what) const {
    std::fprintf(stderr, what, static_cast<const void*>(this));
    std::fprintf(stderr, "\textension = \"%s\"\n", orNull(extension_));
    std::fprintf(stderr, "\tname      = \"%s\"\n", orNull(name_));
    std::fprintf(stderr, "\tfull_path = \"%s\"\n", orNull(fullPath_));
    std::fflush(stderr);
}

void FileStat::reset() {
    result_ = 0;
    size_ = 0;
    disposition_ = 0;
    crcErrors_ = sizeErrors_ = missingParts_ = 0;
    extension_.reset();
    name_.reset();
    fullPath_.reset();
}

void FileStat::setExtension(const char* text) {
    if (!text) {
        extension_.reset();
        return;
    }
    extension_ = copyOrExit(text, "FileStat::setExtension(char*)");
    // Only the extension is stored with A-Z lowered; name and full path keep their case.
    lowerAsciiInPlace(*extension_);
}

void FileStat::setName(const char* text) {
    if (!text) {
        name_.reset();
        return;
    }
    name_ = copyOrExit(text, "FileStat::setName(char*)");
}

void FileStat::setFullPath(const char* text) {
    if (!text) {
        fullPath_.reset();
        return;
    }
    fullPath_ = copyOrExit(text, "FileStat::setFullPath(char*)");
}

const std::string& FileStat::getExtension() const {
    return extension_ ? *extension_ : kEmpty;
}
const std::string& FileStat::getName() const {
    return name_ ? *name_ : kEmpty;
}
const std::string& FileStat::getFullPath() const {
    return fullPath_ ? *fullPath_ : kEmpty;
}

}  // namespace quillmoor::decode
