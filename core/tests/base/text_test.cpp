// The shared text helpers: the HTTP layer, updater.ini and the manifest all
// read through them, so a slip here changes how each of those is understood.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "corvath/text/text.h"
#include "corvath/text/utc_time.h"

namespace text = corvath::text;

// The first input carries all six ASCII white-space characters in front, so losing one of them
// from the set fails here. The space inside "a b" has to stay.
TEST(Text, TrimDropsAsciiSpaceAtBothEndsOnly) {
    EXPECT_EQ(text::trim(" \t\r\n\v\fa b\t \r\n"), "a b");
    EXPECT_EQ(text::trim("a"), "a");
    EXPECT_EQ(text::trim(" \t\r\n"), "");
    EXPECT_EQ(text::trim(""), "");
    // A non-breaking space in UTF-8 is text, not white space.
    EXPECT_EQ(text::trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");
}

// '@' and '[' are the ASCII neighbours of 'A' and 'Z', and '`' and '{' those of 'a' and 'z', so a
// range check that is off by one at either end changes one of them.
TEST(Text, LowerAsciiChangesOnlyCapitalLetters) {
    EXPECT_EQ(text::lower_ascii("Content-Length: AZaz09@[`{"), "content-length: azaz09@[`{");
    // Bytes of other scripts pass unchanged, whatever the C locale says.
    EXPECT_EQ(text::lower_ascii("\xC3\x84Ä校验"), "\xC3\x84Ä校验");
}

// The upper bound is met from both sides: F4 8F BF BF is U+10FFFF and passes, while F4 90 80 80
// would be U+110000, one higher, and fails. Overlong forms spell a code point in more bytes than
// it needs.
TEST(Text, IsUtf8AcceptsOnlyStrictUtf8) {
    const struct {
        const char* what;
        // A std::string and not a char pointer, because the nul case passes its length of 3; read
        // as a C string it would end after "a".
        std::string bytes;
        bool valid;
    } cases[] = {
        {"ascii", "plain text", true},
        {"empty", "", true},
        {"two, three and four bytes", "\xC3\xA9 校验 \xF0\x9F\x98\x80", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"nul byte", std::string("a\0b", 3), true},
        {"lone continuation byte", "\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"overlong four bytes", "\xF0\x80\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", false},
        {"cut short at the end", "ok\xE6\xA0", false},
        {"missing continuation", "\xE6\x41\xA1", false},
        {"latin-1", "caf\xE9", false},
    };
    for (const auto& c : cases) EXPECT_EQ(text::is_utf8(c.bytes), c.valid) << c.what;
}

TEST(Text, CodePointsCountOnlyUtf8) {
    EXPECT_EQ(text::code_points(""), 0u);
    EXPECT_EQ(text::code_points("abc"), 3u);
    // Two Chinese characters, a space, é and an emoji make 5 code points out of 6 + 1 + 2 + 4 = 13
    // bytes.
    EXPECT_EQ(text::code_points("密码 \xC3\xA9😀"), 5u);
    // One bad sequence voids the whole count: the six good letters in front of it do not give 6.
    EXPECT_EQ(text::code_points("secret\xE5\xAF"), std::nullopt);
    EXPECT_EQ(text::code_points("\xED\xA0\x80secret"), std::nullopt);
}

// The number is an upper limit, so asking for 60 of "ab" gives "ab". A sequence cut short counts
// byte by byte: in the last case 'o', 'k' and E6 make up the 3, and A0 is left out.
TEST(Text, FirstCodePointsNeverSplitsACharacter) {
    const struct {
        std::string text;
        std::size_t n;
        std::string first;
    } cases[] = {
        {"abc", 2, "ab"},
        {"校验中文", 3, "校验中"},
        {"a😀b", 2, "a😀"},
        {"ab", 60, "ab"},
        {"ab", 0, ""},
        // Bytes that are not UTF-8 count one each and keep what follows whole.
        {"\xFF\xFE校验", 3, "\xFF\xFE校"},
        {"a\x80校", 2, "a\x80"},
        {"ok\xE6\xA0", 3, "ok\xE6"},
    };
    for (const auto& c : cases) EXPECT_EQ(text::first_code_points(c.text, c.n), c.first) << c.text;
}

TEST(Text, LastComponentTakesTheNameAfterEitherSeparator) {
    EXPECT_EQ(text::last_component("element/data/models.pck"), "models.pck");
    EXPECT_EQ(text::last_component("element\\data\\models.pck"), "models.pck");
    EXPECT_EQ(text::last_component("a\\b/c"), "c");
    EXPECT_EQ(text::last_component("readme.txt"), "readme.txt");
    EXPECT_EQ(text::last_component("folder/"), "");
}

// '%' is escaped as well, so a name that holds "%41" goes out as "%2541" and decodes to itself,
// not to "A". Both separators pass unchanged.
TEST(Text, EscapeUrlPathEscapesWhatAUrlWouldMisreadAndNothingElse) {
    const struct {
        std::string path, escaped;
    } cases[] = {
        {"element/data/models.pck", "element/data/models.pck"},
        {"element\\cfg\\a.ini", "element\\cfg\\a.ini"},
        {"A-z_0.9~!$&'()*+,;=:@", "A-z_0.9~!$&'()*+,;=:@"},
        {"a b#c?d%41", "a%20b%23c%3Fd%2541"},
        {"数据", "%E6%95%B0%E6%8D%AE"},
        {std::string("a\0\x7f\"<>^`{|}[]", 13), "a%00%7F%22%3C%3E%5E%60%7B%7C%7D%5B%5D"},
    };
    for (const auto& c : cases) EXPECT_EQ(text::escape_url_path(c.path), c.escaped) << c.path;
}

TEST(Text, UtcTimeRoundTripsAndTakesOnlyItsOwnForm) {
    using namespace std::chrono;
    const struct {
        sys_seconds t;
        const char* text;
    } times[] = {
        {sys_days{year{1970} / 1 / 1}, "1970-01-01T00:00:00Z"},
        {sys_days{year{2027} / 1 / 31} + hours{12} + minutes{3} + seconds{4},
         "2027-01-31T12:03:04Z"},
        {sys_days{year{2028} / 2 / 29} + hours{23} + minutes{59} + seconds{59},
         "2028-02-29T23:59:59Z"},
        {sys_days{year{9999} / 12 / 31}, "9999-12-31T00:00:00Z"},
    };
    for (const auto& c : times) {
        EXPECT_EQ(text::format_utc(c.t), c.text);
        EXPECT_EQ(text::parse_utc(c.text), c.t) << c.text;
    }
    // 29 February is refused for 2027 but taken above for 2028, a leap year. Hour 24 and second 60
    // are out of range, and the last text begins with a full-width digit.
    for (const char* bad :
         {"", "2027-01-31", "2027-01-31T12:00:00", "2027-01-31T12:00:00z", "2027-01-31 12:00:00Z",
          "2027-01-31T12:00:00+08:00", "2027-01-31T12:00:00.5Z", "2027-02-29T00:00:00Z",
          "2027-13-01T00:00:00Z", "2027-00-10T00:00:00Z", "2027-01-32T00:00:00Z",
          "2027-01-31T24:00:00Z", "2027-01-31T12:60:00Z", "2027-01-31T12:00:60Z",
          "+027-01-31T12:00:00Z", "2027-01-31T12:00:00Z ", "２027-01-31T12:00:00Z"})
        EXPECT_EQ(text::parse_utc(bad), std::nullopt) << bad;
}
