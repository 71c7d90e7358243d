#pragma once

#include <cstddef>
#include <set>
#include <string>

namespace quillmoor::grouplist {

// Group names in ascending byte order (as strcmp orders them), each once. Large servers list
// their groups in no order, so insertion is logarithmic; names that arrive in order, as the
// stored file gives them, take the constant-time path at the end.
class SortedNameList {
public:
    using const_iterator = std::set<std::string>::const_iterator;

    // False when the name was already there.
    bool insert(std::string name);
    std::size_t size() const { return names_.size(); }
    bool empty() const { return names_.empty(); }
    const_iterator begin() const { return names_.begin(); }
    const_iterator end() const { return names_.end(); }

private:
    std::set<std::string> names_;
};

// ASCII letters to lower case; other bytes stay as they are, whatever the locale.
void lowercaseInPlace(std::string& text);

}  // namespace quillmoor::grouplist
