/*
 * Keeps a sorted, distinct prefix and an unsorted tail, and folds the tail into the prefix only
 * when a reading accessor calls settle.
 */
#include "grouplist/sorted_name_list.h"

#include <algorithm>

namespace quillmoor::grouplist {

// std::string compares through char_traits<char>, which orders bytes as unsigned, like strcmp.

void SortedNameList::insert(std::string name) {
    // A name counts as in order only while every earlier name is in order and it is strictly
    // greater than the last one; an equal name goes to the tail, so settle can drop it.
    const bool inOrder = sortedCount_ == names_.size() && (names_.empty() || names_.back() < name);
    names_.push_back(std::move(name));
    if (inOrder) {
        ++sortedCount_;
    }
}

void SortedNameList::settle() const {
    if (sortedCount_ == names_.size()) {
        return;
    }
    const auto middle = names_.begin() + static_cast<std::ptrdiff_t>(sortedCount_);
    // Sorts only the tail, then merges. For example, prefix [a, c] with tail [d, b]: the tail
    // becomes [b, d], the merge gives [a, b, c, d], and unique removes adjacent equal names.
    std::sort(middle, names_.end());
    std::inplace_merge(names_.begin(), middle, names_.end());
    names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
    sortedCount_ = names_.size();
}

std::size_t SortedNameList::size() const {
    settle();
    return names_.size();
}

SortedNameList::const_iterator SortedNameList::begin() const {
    settle();
    return names_.begin();
}

SortedNameList::const_iterator SortedNameList::end() const {
    settle();
    return names_.end();
}

void lowercaseInPlace(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

}  // namespace quillmoor::grouplist
