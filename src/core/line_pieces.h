#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quillmoor::core {

// Splits a text the way fixed-buffer line reads do: each piece is a line with its line feed,
// or the first `maxLength` characters of a longer line (the rest comes as the next piece).
// A last line without a line feed that does not fill a buffer counts as the end of the file.
class LinePieces {
public:
    LinePieces(std::string_view text, std::size_t maxLength) : rest_(text), max_(maxLength) {}

    std::optional<std::string_view> next() {
        const std::string_view window = rest_.substr(0, max_);
        const std::size_t newline = window.find('\n');
        std::string_view piece;
        if (newline != std::string_view::npos) {
            piece = window.substr(0, newline + 1);
        } else if (rest_.size() >= max_ && max_ > 0) {
            piece = window;
        } else {
            rest_ = {};
            return std::nullopt;
        }
        rest_.remove_prefix(piece.size());
        return piece;
    }

private:
    std::string_view rest_;
    std::size_t max_;
};

}  // namespace quillmoor::core
