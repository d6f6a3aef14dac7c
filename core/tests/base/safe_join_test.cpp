/*
 * Runs tables of root and relative path through safe_join_posix and safe_join_windows. A path is
 * resolved first and judged by where it lands, so ".." is fine as long as the result lies below
 * the root. Both flavours are called by name, which lets their rules be tested on either platform.
 * A refusal is a PathError, and its text quotes the path as it was given.
 */
#include <gtest/gtest.h>

#include "corvath/core/base/paths.h"

using corvath::core::PathError;
using corvath::core::safe_join_posix;
using corvath::core::safe_join_windows;

namespace {

struct JoinCase {
    const char* root;
    const char* rel;
    const char* expected;  // nullptr: refused
};

// The join function comes in as a pointer, so both tables share one check. The trace names root
// and path, since the tables have no case names.
void check(const JoinCase& c, std::string (*join)(const std::string&, const std::string&)) {
    SCOPED_TRACE(std::string(c.root) + " + " + c.rel);
    if (c.expected) {
        EXPECT_EQ(join(c.root, c.rel), c.expected);
    } else {
        EXPECT_THROW(join(c.root, c.rel), PathError);
    }
}

}  // namespace

TEST(SafeJoinPosix, MapsOrRefusesRelativePaths) {
    // "a/../b" comes back to the root and goes down again to "/games/cv/b". In "a/../../x" the
    // second ".." leaves the root, which gives "/games/x" and a refusal. Backslashes count as
    // separators here too, so "\\x" is as absolute as "/x".
    const JoinCase cases[] = {
        {"/games/cv", "element/a.pck", "/games/cv/element/a.pck"},
        {"/games/cv", "element\\a.pck", "/games/cv/element/a.pck"},
        {"/games/cv", "a/../b", "/games/cv/b"},
        {"/games/cv", "a//./b/", "/games/cv/a/b"},
        {"/games/cv/", "a", "/games/cv/a"},
        {"/games/cv", "", nullptr},  // the root itself is no file of the client
        {"/games/cv", ".", nullptr},
        {"/games/cv", "a/..", nullptr},
        {"/games/cv", "a/b/../../", nullptr},
        {"/games/cv", "../x", nullptr},
        {"/games/cv", "a/../../x", nullptr},
        {"/games/cv", "/x", nullptr},
        {"/games/cv", "\\x", nullptr},
        {"/games/cv", "../cv2/x", nullptr},  // a sibling sharing the prefix
        {"/", "element/a", "/element/a"},    // the top of the file system
        {"/", "../a", "/a"},                 // cannot climb above "/"
        {"/", ".", nullptr},
        {"game", "a/b", "game/a/b"},
    };
    for (const auto& c : cases) check(c, &safe_join_posix);
}

TEST(SafeJoinWindows, MapsOrRefusesRelativePaths) {
    // Results use backslashes whichever slash came in. A path that starts with a slash replaces
    // everything behind the drive: "/Games/CV/x" lands inside the root and passes, "/Games/CV" is
    // the root itself and is refused.
    const JoinCase cases[] = {
        {"C:\\Games\\CV", "element/a.pck", "C:\\Games\\CV\\element\\a.pck"},
        {"C:\\Games\\CV", "element\\a.pck", "C:\\Games\\CV\\element\\a.pck"},
        {"C:/Games/CV", "a/../b", "C:\\Games\\CV\\b"},
        {"C:\\Games\\CV\\", "", nullptr},
        {"C:\\Games\\CV", ".", nullptr},
        {"C:\\Games\\CV", "a\\..", nullptr},
        {"C:\\Games\\CV", "/Games/CV", nullptr},
        {"C:\\Games\\CV", "../x", nullptr},
        {"C:\\Games\\CV", "a/../../x", nullptr},
        {"C:\\Games\\CV", "/x", nullptr},  // keeps the drive, leaves the root
        {"C:\\Games\\CV", "C:/x", nullptr},
        {"C:\\Games\\CV", "D:/Games/CV/x", nullptr},
        {"C:\\Games\\CV", "/Games/CV/x", "C:\\Games\\CV\\x"},  // rooted on the same drive
        {"c:\\games\\cv", "a", "c:\\games\\cv\\a"},            // case is kept
        {"D:\\", "element\\a.pck", "D:\\element\\a.pck"},      // the top of a drive
        {"D:\\", "..\\a", "D:\\a"},
        {"D:\\", "", nullptr},
        {"\\\\srv\\share\\cv", "a/b", "\\\\srv\\share\\cv\\a\\b"},
        {"\\\\srv\\share\\cv", "../x", nullptr},
    };
    for (const auto& c : cases) check(c, &safe_join_windows);
}

TEST(SafeJoin, MessageQuotesThePathAsGiven) {
    // A try block, because the exact text matters and not just the exception's type.
    try {
        safe_join_posix("/games/cv", "../x");
        FAIL() << "expected a path error";
    } catch (const PathError& e) {
        EXPECT_STREQ(e.what(), "路径越界: '../x'");
    }
}

// Every system call ends a name at its NUL: "a\0b" would name "a".
TEST(SafeJoin, RefusesANulInEitherFlavour) {
    // The length 7 is needed: without it the string would end at the NUL and hold just "a", a path
    // that is accepted.
    const std::string rel("a\0b.txt", 7);
    EXPECT_THROW(safe_join_posix("/games/cv", rel), PathError);
    EXPECT_THROW(safe_join_windows("C:\\Games\\CV", rel), PathError);
}
