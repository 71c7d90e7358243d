// yEnc through the harvest: the parts of a post go through the part store and the decoder
// as every multipart post does, and a damaged file is kept with its CRC error logged.
#include <gtest/gtest.h>

#include "engine/harvest_fixture.h"

namespace quillmoor::test {
namespace {

TEST_F(Harvest, YencPostInPartsOutOfOrderBecomesOneFile) {
    core::GroupEntry& group = standardGroup();
    settings.PartsEnabled = 1;
    settings.MaxNumParts = 10;
    const std::string data = randomBytes(40000, 51);
    const int order[] = {3, 1, 4, 2};
    for (int i = 0; i < 4; ++i) {
        const int n = order[i];
        server.addSimpleArticle(kGroup, static_cast<unsigned>(i + 1),
                                "[1/1] - \"golf.rar\" yEnc (0" + std::to_string(n) + "/04)",
                                yencPart("golf.rar", data, static_cast<std::size_t>(n), 4, 10000));
    }
    run();
    EXPECT_EQ(outFile("golf.rar"), data);
    EXPECT_TRUE(logged("   Part 3 of 4 \"golf.rar\""));
    EXPECT_TRUE(logged("   Found all parts"));
    EXPECT_TRUE(logged("   decoded \"golf.rar\""));
    EXPECT_FALSE(logged("   yEnc ")) << log();  // no check failed
    EXPECT_EQ(group.nextArticle, 4);
}

TEST_F(Harvest, DamagedYencFileIsKeptAndItsErrorLogged) {
    standardGroup();
    const std::string data = randomBytes(6000, 52);
    std::string body = yencFile("hotel.bin", data);
    body[500] = body[500] == 'q' ? 'r' : 'q';
    server.addSimpleArticle(kGroup, 1, "hotel.bin yEnc", body);
    run();
    EXPECT_EQ(outFile("hotel.bin").size(), data.size());
    EXPECT_TRUE(logged("   yEnc CRC error in \"hotel.bin\""));
    EXPECT_TRUE(logged("   decoded \"hotel.bin\""));
}

}  // namespace
}  // namespace quillmoor::test
