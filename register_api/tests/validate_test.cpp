/*
 * Checks validate from a table of names and passwords, each with the message expected or none. The
 * rows sit on both sides of every length limit and cover characters outside the allowed set.
 * Passwords in Chinese and emoji show that code points are counted, not bytes.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "corvath/register_api/register.h"

namespace corvath::register_api {
namespace {

// Written out here instead of taken from the constants validate returns, so that a changed text
// fails the test.
const std::string NAME_MSG = "账号名需 3-16 位字母 / 数字 / 下划线";
const std::string PASSWORD_MSG = "密码长度需 6-32 位";

// Repeats a whole piece, so n counts characters even when one takes several bytes.
std::string repeat(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// An empty expected value means the input is accepted.
struct Case {
    const char* what;
    std::string name;
    std::string password;
    std::optional<std::string> expected;
};

TEST(Validate, AppliesTheNameRuleFirstThenThePasswordLength) {
    const std::string good = "secret";
    // Three Chinese characters are 9 bytes, which a byte count would accept, but 3 code points,
    // which is too few. The ill-formed passwords have 8 or 9 bytes, so they are refused for their
    // encoding and not their size. The row with both invalid fixes the order: the name's message
    // comes first.
    const Case cases[] = {
        {"2-character name", "ab", good, NAME_MSG},
        {"3-character name", "abc", good, std::nullopt},
        {"16-character name", repeat("a", 15) + "_", good, std::nullopt},
        {"17-character name", repeat("a", 17), good, NAME_MSG},
        {"letters, digits, underscore", "Zz_09", good, std::nullopt},
        {"hyphen", "ab-cd", good, NAME_MSG},
        {"dot", "ab.cd", good, NAME_MSG},
        {"space", "ab cd", good, NAME_MSG},
        {"Chinese", "玩家abc", good, NAME_MSG},
        {"empty name", "", good, NAME_MSG},
        {"line break after a good name", "abc\n", good, NAME_MSG},
        {"NUL inside the name", std::string("abc\0d", 5), good, NAME_MSG},
        {"both invalid", "ab", "12345", NAME_MSG},
        {"5-character password", "abc", "12345", PASSWORD_MSG},
        {"6-character password", "abc", "123456", std::nullopt},
        {"32-character password", "abc", repeat("x", 32), std::nullopt},
        {"33-character password", "abc", repeat("x", 33), PASSWORD_MSG},
        {"empty password", "abc", "", PASSWORD_MSG},
        {"six spaces", "abc", "      ", std::nullopt},
        {"six Chinese characters (18 bytes)", "abc", "密码密码密码", std::nullopt},
        {"three Chinese characters (9 bytes)", "abc", "密码密", PASSWORD_MSG},
        {"32 Chinese characters (96 bytes)", "abc", repeat("密", 32), std::nullopt},
        {"33 Chinese characters", "abc", repeat("密", 33), PASSWORD_MSG},
        {"six emoji (24 bytes)", "abc", repeat("😀", 6), std::nullopt},
        {"ill-formed UTF-8", "abc", repeat("\xff", 8), PASSWORD_MSG},
        {"lone surrogate in UTF-8", "abc", "\xed\xa0\x80" + good, PASSWORD_MSG},
        {"cut-off sequence", "abc", good + "\xe5\xaf", PASSWORD_MSG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(validate(c.name, c.password), c.expected);
    }
}

}  // namespace
}  // namespace corvath::register_api
