#pragma once

#include <string>
#include <string_view>

namespace quillmoor::decode {

// Watches the body of a MIME message go by, piece after piece, for what would make the message
// more than one plain part: a "-" (of a "--" boundary line or a "Content-" field) or a
// "boundary=", which may be split between pieces.
class BodyWatch {
public:
    // False once such a thing has shown, in this piece or with the pieces before.
    bool pass(std::string_view piece);

private:
    std::string recent_;  // the last characters passed, as many as the word has
};

}  // namespace quillmoor::decode
