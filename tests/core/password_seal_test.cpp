#include "core/password_seal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "support/temp_dir.h"

namespace quillmoor::core {
namespace {

// Points the key file at a fresh configuration directory for the life of the fixture.
class PasswordSeal : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        previous_ = old ? old : "";
        ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    }
    void TearDown() override { ::setenv("XDG_CONFIG_HOME", previous_.c_str(), 1); }

    test::TempDir home;

private:
    std::string previous_;
};

TEST_F(PasswordSeal, SealedFormOpensAgainAndHidesThePassword) {
    for (const std::string& plain :
         std::vector<std::string>{"a", "pa,ss w0rd", std::string(31, 'z'), "\x01\xff"}) {
        const std::string sealed = sealPassword(plain);
        ASSERT_TRUE(sealed.starts_with(kSealPrefix)) << plain;
        if (plain.size() >= 8) {  // a short text may turn up in base64 by chance
            EXPECT_EQ(sealed.find(plain), std::string::npos);
        }
        EXPECT_EQ(sealed.find_first_of(",\r\n \t"), std::string::npos);
        EXPECT_EQ(unsealPassword(sealed), plain);
    }
    // A fresh nonce each time: equal passwords do not give equal stored forms.
    EXPECT_NE(sealPassword("same"), sealPassword("same"));
    EXPECT_EQ(sealPassword(""), "");
}

TEST_F(PasswordSeal, KeyFileIsPrivateAndReused) {
    const std::string sealed = sealPassword("secret");
    const std::string path = passwordKeyPath();
    EXPECT_EQ(path, home.file("quillmoor/password.key"));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    const std::string key = test::readFile(path);
    sealPassword("again");
    EXPECT_EQ(test::readFile(path), key);
}

TEST_F(PasswordSeal, PlainAndForeignValues) {
    EXPECT_EQ(unsealPassword("plain text"), "plain text");
    EXPECT_EQ(unsealPassword(""), "");
    EXPECT_EQ(unsealPassword(std::string(kSealPrefix) + "not base64!"), "");
    EXPECT_EQ(unsealPassword(std::string(kSealPrefix) + "AAAA"), "");

    const std::string sealed = sealPassword("mine");
    // Another user's key cannot open it, and never yields the stored text as a password.
    test::TempDir otherHome;
    ::setenv("XDG_CONFIG_HOME", otherHome.path().c_str(), 1);
    EXPECT_EQ(unsealPassword(sealed), "");
    ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    EXPECT_EQ(unsealPassword(sealed), "mine");
}

}  // namespace
}  // namespace quillmoor::core
