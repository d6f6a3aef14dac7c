/*
 * Pins request_body to exact bytes, then parses the result to show that the escapes still carry
 * the input. A table drives this, with a case for each kind of character. Separate tests cover
 * ill-formed UTF-8, which must throw, and the wiping of an ordinary string.
 */
#include "request_body.h"

#include "corvath/register_api/secret.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace corvath::register_api::detail {
namespace {

struct Case {
    const char* what;
    std::string name;
    std::string password;
    std::string body;
};

TEST(RequestBody, IsByteForByteTheAsciiJsonOfNameAndPassword) {
    // The NUL case passes its length, 7, because a string built from the bare literal would end
    // after "ab".
    const Case cases[] = {
        {"plain", "Player_1", "secret", R"({"username": "Player_1", "password": "secret"})"},
        {"quotes and backslashes", "abc", R"(a"b\c"\)",
         R"({"username": "abc", "password": "a\"b\\c\"\\"})"},
        {"Chinese in lower-case hex", "abc", "密码密码密码",
         R"({"username": "abc", "password": "\u5bc6\u7801\u5bc6\u7801\u5bc6\u7801"})"},
        {"emoji as a surrogate pair", "abc", "😀abcde",
         R"({"username": "abc", "password": "\ud83d\ude00abcde"})"},
        {"short escapes and other controls", "abc", "\b\t\n\f\r\x01\x1f\x7f",
         R"({"username": "abc", "password": "\b\t\n\f\r\u0001\u001f\u007f"})"},
        {"solidus and spaces kept", "abc", " a/b  ",
         R"({"username": "abc", "password": " a/b  "})"},
        {"NUL", "abc", std::string("ab\0cdef", 7),
         R"({"username": "abc", "password": "ab\u0000cdef"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SecretString body = request_body(c.name, c.password);
        // SecretString has another allocator and so is another type than std::string; copying by
        // pointer and size also keeps any embedded NUL.
        const std::string text(body.data(), body.size());
        EXPECT_EQ(text, c.body);

        // It reads back as the same two members, in order.
        auto parsed = nlohmann::ordered_json::parse(text);
        // Checked first, since begin() on an empty object has no key to read.
        ASSERT_EQ(parsed.size(), 2u);
        EXPECT_EQ(parsed.begin().key(), "username");
        EXPECT_EQ(parsed["username"], c.name);
        EXPECT_EQ(parsed["password"], c.password);
    }
}

TEST(RequestBody, RefusesIllFormedUtf8) {
    EXPECT_ANY_THROW(request_body("abc", "\xff\xfe\xfd\xfc\xfb\xfa"));
}

// The dialog's copies of the password: emptied, and the buffer they leave
// behind (kept, not freed) holds none of it.
TEST(Wipe, EmptiesAStringAndOverwritesItsBuffer) {
    // Forty characters are too many for the usual in-object storage, so this tests a heap buffer.
    std::string password(40, 'p');
    const char* buffer = password.data();
    wipe(password);
    EXPECT_TRUE(password.empty());
    // Must stop the test on failure: the next line reads through the old pointer, which is valid
    // only while the string still owns that buffer.
    ASSERT_EQ(password.data(), buffer);
    EXPECT_EQ(std::string(buffer, 40), std::string(40, '\0'));
}

}  // namespace
}  // namespace corvath::register_api::detail
