#pragma once

#include "support/encoders.h"

namespace quillmoor::decode::test {

using quillmoor::test::base64;
using quillmoor::test::randomBytes;
using quillmoor::test::uuChar;
using quillmoor::test::uuFile;
using quillmoor::test::uuLines;

}  // namespace quillmoor::decode::test
