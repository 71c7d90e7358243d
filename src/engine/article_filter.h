#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::engine {

// The strings of a filter file, in file order. Matching (Header::containsText) lowers each
// entry in place, so the list is owned by one worker.
using FilterList = std::vector<std::string>;

struct FilterLoad {
    int count = 0;
    bool any = false;
};

// Appends the strings of a filter file's text: each line of three or more characters, cut at
// its line end; a last line without a line feed is not read. Returns how many were appended.
int AppendFilterStrings(std::string_view text, FilterList& list);

// Appends the file's strings (lines of three or more characters, exactly as written) to the
// list and clears settingsChanged, also when the file cannot be opened.
FilterLoad LoadFilterFile(const std::string& fileName, FilterList& list,
                          std::atomic<int>& settingsChanged);

void ClearFilterList(FilterList& list);

}  // namespace quillmoor::engine
