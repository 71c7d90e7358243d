/*
 * Builds filter lists from text: core::LinePieces splits the text into pieces, each piece is cut
 * at its first LF and then at its first CR, and it is kept when three or more characters remain.
 * LoadFilterFile reads a whole file in binary mode and sends it through the same path.
 */
#include "engine/article_filter.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "core/line_pieces.h"

namespace quillmoor::engine {

namespace {

constexpr std::size_t kMaxPiece = 1023;
constexpr std::size_t kMinimumLength = 3;

}  // namespace

int AppendFilterStrings(std::string_view text, FilterList& list) {
    int count = 0;
    core::LinePieces pieces(text, kMaxPiece);
    while (std::optional<std::string_view> piece = pieces.next()) {
        // Cutting at LF and then at CR turns "abc\r\n" into "abc". A two-character line such as
        // "ab" is dropped by the length check.
        std::string_view line = piece->substr(0, piece->find('\n'));
        line = line.substr(0, line.find('\r'));
        if (line.size() >= kMinimumLength) {
            list.emplace_back(line);
            ++count;
        }
    }
    return count;
}

FilterLoad LoadFilterFile(const std::string& fileName, FilterList& list,
                          std::atomic<int>& settingsChanged) {
    FilterLoad load;
    std::ifstream file(fileName, std::ios::binary);
    // A file that cannot be opened appends nothing and leaves count 0.
    if (file) {
        const std::string text(std::istreambuf_iterator<char>(file), {});
        load.count = AppendFilterStrings(text, list);
    }
    load.any = load.count > 0;
    // settingsChanged is cleared in every case, including an unreadable or empty file.
    settingsChanged = 0;
    return load;
}

void ClearFilterList(FilterList& list) {
    list.clear();
}

}  // namespace quillmoor::engine
