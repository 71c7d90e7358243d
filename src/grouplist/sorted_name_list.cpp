#include "grouplist/sorted_name_list.h"

namespace quillmoor::grouplist {

bool SortedNameList::insert(std::string name) {
    // std::string compares through char_traits<char>, which orders bytes as unsigned, like
    // strcmp.
    if (names_.empty() || *names_.rbegin() < name) {
        names_.emplace_hint(names_.end(), std::move(name));
        return true;
    }
    return names_.insert(std::move(name)).second;
}

void lowercaseInPlace(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

}  // namespace quillmoor::grouplist
