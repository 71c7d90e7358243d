#include "engine/article_filter.h"

#include <fstream>
#include <iterator>
#include <string_view>

namespace quillmoor::engine {

namespace {

constexpr std::size_t kMaxPiece = 1023;
constexpr std::size_t kMinimumLength = 3;

}  // namespace

FilterLoad LoadFilterFile(const std::string& fileName, FilterList& list,
                          std::atomic<int>& settingsChanged) {
    FilterLoad load;
    std::ifstream file(fileName, std::ios::binary);
    if (file) {
        const std::string text(std::istreambuf_iterator<char>(file), {});
        std::string_view rest(text);
        // Lines are read in pieces of at most 1023 characters; a piece without a line break at
        // the very end of the file is not a line.
        while (!rest.empty()) {
            std::string_view window = rest.substr(0, kMaxPiece);
            std::size_t newline = window.find('\n');
            std::string_view piece;
            if (newline != std::string_view::npos) {
                piece = window.substr(0, newline + 1);
            } else if (rest.size() >= kMaxPiece) {
                piece = window;
            } else {
                break;
            }
            rest.remove_prefix(piece.size());
            std::string_view line = piece.substr(0, piece.find('\n'));
            line = line.substr(0, line.find('\r'));
            if (line.size() >= kMinimumLength) {
                list.emplace_back(line);
                ++load.count;
            }
        }
    }
    load.any = load.count > 0;
    settingsChanged = 0;
    return load;
}

void ClearFilterList(FilterList& list) { list.clear(); }

}  // namespace quillmoor::engine
