/*
 * Fails a piece that holds a "-" or an "=" right after "boundary", keeping the last eight
 * characters passed so that a word split between pieces is still found.
 */
#include "decode/body_watch.h"

#include <algorithm>
#include <cstring>

namespace quillmoor::decode {

namespace {

constexpr std::string_view kWord = "boundary";

}  // namespace

bool BodyWatch::pass(std::string_view piece) {
    if (std::memchr(piece.data(), '-', piece.size())) {
        return false;
    }
    for (const char *p = piece.data(), *end = p + piece.size();
         (p = static_cast<const char*>(std::memchr(p, '=', end - p))); ++p) {
        const std::size_t at = static_cast<std::size_t>(p - piece.data());
        const std::size_t inPiece = std::min(at, kWord.size());
        // At each "=" the word's tail is taken from the piece and its head from recent_: for piece
        // "ary=" after "bound", at is 3, inPiece 3, fromBefore 5.
        const std::size_t fromBefore = kWord.size() - inPiece;
        if (fromBefore <= recent_.size() &&
            kWord.substr(fromBefore) == piece.substr(at - inPiece, inPiece) &&
            kWord.substr(0, fromBefore) ==
                std::string_view(recent_).substr(recent_.size() - fromBefore)) {
            return false;
        }
    }
    // Only the word's length of characters can ever be needed from before a later "=".
    recent_.append(piece.substr(piece.size() - std::min(piece.size(), kWord.size())));
    recent_.erase(0, recent_.size() - std::min(recent_.size(), kWord.size()));
    return true;
}

}  // namespace quillmoor::decode
