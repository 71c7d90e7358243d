#pragma once

#include "support/encoders.h"

namespace quillmoor::decode::test {

using quillmoor::test::base64;
using quillmoor::test::randomBytes;
using quillmoor::test::uuChar;
using quillmoor::test::uuFile;
using quillmoor::test::uuLines;
using quillmoor::test::yencFile;
using quillmoor::test::yencLines;
using quillmoor::test::yencPart;

}  // namespace quillmoor::decode::test
