#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillmoor::grouplist {

// Group names in ascending byte order (as strcmp orders them), each once. Large servers list
// their groups in no order, so names are gathered first and sorted once when the list is
// read, O(log n) a name; names that arrive in order, as the stored file gives them, are
// appended as they stand, and a later batch is sorted on its own and merged with them.
//
// Not thread-safe: the reading accessors sort on first use.
class SortedNameList {
public:
    using const_iterator = std::vector<std::string>::const_iterator;

    void insert(std::string name);
    std::size_t size() const;
    bool empty() const { return names_.empty(); }
    const_iterator begin() const;
    const_iterator end() const;

private:
    void settle() const;

    mutable std::vector<std::string> names_;
    mutable std::size_t sortedCount_ = 0;  // names_[0, sortedCount_) are sorted and distinct
};

// ASCII letters to lower case; other bytes stay as they are, whatever the locale.
void lowercaseInPlace(std::string& text);

}  // namespace quillmoor::grouplist
