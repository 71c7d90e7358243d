#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decode/byte_block.h"
#include "decode/file_stat.h"
#include "decode/item.h"

namespace quillmoor::decode {

// Every file ever decoded: the list loaded from the history file plus what this run added,
// and the repost test against it. Two files are the same when their names match ignoring
// letter case and their sizes match in whole kibibytes. An index on exactly that key answers
// the test in constant time, however long the history has grown. Used by one thread at a time.
class DecodeHistory {
public:
    static constexpr const char* kDefaultFile = "decodes";

    explicit DecodeHistory(std::string file = kDefaultFile);

    // Fills the list from the history file; a missing or unreadable file gives an empty history.
    void loadHistory();
    // Whether an entry of the same name (ignoring case) and size / 1024 exists.
    bool isRepost(const Item& item) const;
    // The repost test: a repost removes the file just written and marks the slot 2; a new file
    // is listed, appended to the history file and the slot marked 1.
    void recordDecodedFile(Item item, const std::string& path, FileStat& slot);
    // Appends one line "size date name" to the history file; silent when it cannot be opened.
    void appendHistory(const Item& item) const;

    std::size_t count() const { return entries_.size(); }
    Item at(std::size_t index) const { return Item(entries_[index].size, nameOf(entries_[index])); }
    const std::string& file() const { return file_; }

private:
    // The names live one after another in one block; an entry points into it. A million
    // entries then cost two allocations instead of a million.
    struct Entry {
        std::uint64_t hash;
        std::size_t offset;
        std::uint32_t length;
        std::uint32_t size;
    };

    std::string_view nameOf(const Entry& entry) const {
        return std::string_view(names_.data() + entry.offset, entry.length);
    }
    void add(std::uint32_t size, std::string_view name);
    bool contains(std::uint64_t hash, std::uint32_t size, std::string_view name) const;
    void grow();

    std::string file_;
    ByteBlock names_;
    std::vector<Entry> entries_;
    // Open addressing over entry numbers + 1 (0 is an empty slot); the key is the lower-cased
    // name with the size in whole kibibytes.
    std::vector<std::uint32_t> slots_;
};

// The local date as the history writes it: two-digit day, English month, year ("14Dec1999").
std::string historyDate();

}  // namespace quillmoor::decode
