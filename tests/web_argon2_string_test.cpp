// The page's reading of the stored Argon2 strings: each answer is the one the native library gives,
// asked beside it, for the strings the accounts write and for every small damage to one.
#include <sodium.h>

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/browser_sodium/argon2_string.h"

namespace brenix {
namespace {

constexpr unsigned long long kOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
constexpr std::string_view kSaltText = "cudtSODj3H24hjlF74QQ4A";
constexpr std::string_view kHashText = "LyEuubxI9FyqDO9Jjf5SVApUIi0XpONfVCPWtYWSPwo";
constexpr std::string_view kStoredText =
    "$argon2id$v=19$m=65536,t=2,p=1$cudtSODj3H24hjlF74QQ4A$LyEuubxI9FyqDO9Jjf5SVApUIi0XpONfVCPWtYWSPwo";

int LibraryAnswer(const std::string& text, unsigned long long ops = kOps, size_t mem = kMem) {
    return crypto_pwhash_str_needs_rehash(text.c_str(), ops, mem);
}

class Argon2String : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_GE(sodium_init(), 0); }
};

TEST_F(Argon2String, AnswersAsTheLibraryForEachKindOfString) {
    const std::string kSalt(kSaltText);
    const std::string kHash(kHashText);
    const std::string kStored(kStoredText);
    struct Case {
        std::string text;
        int answer;
    };
    const Case cases[] = {
        {kStored, 0},
        {"$argon2id$v=19$m=65536,t=3,p=1$" + kSalt + "$" + kHash, 1}, // other passes
        {"$argon2id$v=19$m=32768,t=2,p=1$" + kSalt + "$" + kHash, 1}, // other memory
        {"$argon2id$v=19$m=65536,t=2,p=2$" + kSalt + "$" + kHash, 0}, // lanes are not asked
        {"$argon2i$v=19$m=65536,t=2,p=1$" + kSalt + "$" + kHash, 0},  // Argon2i is read too
        {"$argon2i$v=19$m=65536,t=4,p=1$" + kSalt + "$" + kHash, 1},
        {"$argon2d$v=19$m=65536,t=2,p=1$" + kSalt + "$" + kHash, -1},   // no other variant
        {"$argon2id$v=16$m=65536,t=2,p=1$" + kSalt + "$" + kHash, -1},  // nor version
        {"$argon2id$v=019$m=65536,t=2,p=1$" + kSalt + "$" + kHash, -1}, // leading zero
        {"$argon2id$v=19$m=065536,t=2,p=1$" + kSalt + "$" + kHash, -1},
        {"$argon2id$v=19$m=65536,t=+2,p=1$" + kSalt + "$" + kHash, -1},     // a sign
        {"$argon2id$v=19$t=2,m=65536,p=1$" + kSalt + "$" + kHash, -1},      // out of order
        {"$argon2id$v=19$m=65536,t=2,p=1,k=1$" + kSalt + "$" + kHash, -1},  // one more
        {"$argon2id$v=19$m=4294967295,t=2,p=1$" + kSalt + "$" + kHash, 1},  // the largest
        {"$argon2id$v=19$m=4294967296,t=2,p=1$" + kSalt + "$" + kHash, -1}, // past 32 bits
        {"$argon2id$v=19$m=7,t=2,p=1$" + kSalt + "$" + kHash, -1},          // too little memory
        {"$argon2id$v=19$m=15,t=1,p=2$" + kSalt + "$" + kHash, -1},         // for its lanes
        {"$argon2id$v=19$m=16,t=1,p=2$" + kSalt + "$" + kHash, 1},
        {"$argon2id$v=19$m=65536,t=0,p=1$" + kSalt + "$" + kHash, -1}, // no pass
        {"$argon2id$v=19$m=65536,t=2,p=0$" + kSalt + "$" + kHash, -1}, // no lane
        {"$argon2id$v=19$m=65536,t=2,p=1$cudtSODj3H24$" + kHash, 0},   // 9-byte salt
        {"$argon2id$v=19$m=65536,t=2,p=1$cudtSODj3H2$" + kHash, -1},   // bits left over
        {"$argon2id$v=19$m=65536,t=2,p=1$cudtSODj3H24hjlF74QQ4B$" + kHash, -1},
        {"$argon2id$v=19$m=65536,t=2,p=1$cudtSODj3H24hjlF74QQ4$" + kHash, -1},      // one digit over
        {"$argon2id$v=19$m=65536,t=2,p=1$cudtSOA$" + kHash, -1},                    // 5-byte salt
        {"$argon2id$v=19$m=65536,t=2,p=1$" + kSalt + "$LyEuubxI9FyqDO9Jjf5SVA", 0}, // 16-byte hash
        {"$argon2id$v=19$m=65536,t=2,p=1$" + kSalt + "$LyEuubxI9FyqDO9Jjf5S", -1},  // 15 bytes
        {"$argon2id$v=19$m=65536,t=2,p=1$" + kSalt + "$" + kHash + "=", -1},        // padding
        {"$argon2id$v=19$m=65536,t=2,p=1$" + kSalt + "$" + kHash + "$", -1},
        {"$argon2id$v=19$m=65536,t=2,p=1$" + kSalt + "$" + kHash + " ", -1},
        {"$argon2id$v=19$m=65536,t=2,p=1$" + kSalt + "$" + kHash + kHash, -1}, // 128 bytes or more
        {"$argon2id$v=19$m=65536,t=2,p=1$$" + kHash, -1},
        {"$argon2id$v=19$m=65536,t=2,p=1$" + kSalt + "$", -1},
        {"$argon2id$v=19$m=65536,t=2,p=1$cudt-SODj3H24hjlF74QQ4A$" + kHash, -1},
        {"$argon2i$garbage", -1},
        {"$argon2id$", -1},
        {"$argon2id", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LibraryAnswer(c.text), c.answer) << "the table disagrees with the library";
        EXPECT_EQ(Argon2NeedsRehash(c.text, kOps, kMem), c.answer);
    }
}

TEST_F(Argon2String, AnswersAsTheLibraryForLimitsPast32Bits) {
    const std::string kStored(kStoredText);
    EXPECT_EQ(Argon2NeedsRehash(kStored, 1ULL << 33, kMem), LibraryAnswer(kStored, 1ULL << 33, kMem));
    EXPECT_EQ(Argon2NeedsRehash(kStored, kOps, size_t{1} << 43),
              LibraryAnswer(kStored, kOps, size_t{1} << 43));
    EXPECT_EQ(Argon2NeedsRehash(kStored, 1ULL << 33, kMem), -1);
}

// Every string one edit away from a stored one: each character dropped, or replaced by, or preceded
// by, each of the characters that matter to the format.
TEST_F(Argon2String, AnswersAsTheLibraryForEveryStringOneEditAway) {
    const std::string kStored(kStoredText);
    const std::string alphabet = "$=,0129AZaz+/-mtpvi ";
    std::vector<std::string> edited;
    for (size_t at = 0; at <= kStored.size(); ++at) {
        if (at < kStored.size()) edited.push_back(kStored.substr(0, at) + kStored.substr(at + 1));
        for (const char c : alphabet) {
            edited.push_back(kStored.substr(0, at) + c + kStored.substr(at));
            if (at < kStored.size()) edited.push_back(kStored.substr(0, at) + c + kStored.substr(at + 1));
        }
    }
    int readable = 0;
    for (const std::string& text : edited) {
        SCOPED_TRACE(text);
        const int answer = LibraryAnswer(text);
        ASSERT_EQ(Argon2NeedsRehash(text, kOps, kMem), answer);
        readable += answer >= 0;
    }
    // Both kinds are among them, so that a reader that refused or took everything would be caught.
    EXPECT_GT(readable, 100);
    EXPECT_GT(static_cast<int>(edited.size()) - readable, 1000);
}

TEST_F(Argon2String, ReadsTheParametersOfAStoredString) {
    const auto read = ReadArgon2String(kStoredText);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->argon2id);
    EXPECT_EQ(read->memoryKiB, 65536u);
    EXPECT_EQ(read->passes, 2u);
    EXPECT_EQ(read->lanes, 1u);
    EXPECT_EQ(read->saltBytes, 16u);
    EXPECT_EQ(read->hashBytes, 32u);
}

} // namespace
} // namespace brenix
