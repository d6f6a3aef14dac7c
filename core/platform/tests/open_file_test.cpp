#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "corvath/platform/open_file.h"
#include "temp_dir.h"

namespace corvath::platform {
namespace {

namespace fs = std::filesystem;
using namespace corvath::testing;

// A client folder may be named in any script, whatever the system's code
// page: writing, continuing and reading all reach the same file.
TEST(OpenFile, NamesOutsideTheCodePageWriteAppendAndRead) {
    const TempDir scratch(TempDir::Name::like_a_client);
    const fs::path path = scratch.path() / u8("补丁 文件.pak");
    {
        File out(open_file(path, "wb"));
        ASSERT_TRUE(out);
        std::fputs("first ", out.get());
    }
    {
        File out(open_file(path, "ab"));
        ASSERT_TRUE(out);
        std::fputs("second", out.get());
    }
    EXPECT_EQ(read_file(path), "first second");
    File in(open_file(path, "rb"));
    ASSERT_TRUE(in);
    char buf[16] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, in.get()), 12u);
}

TEST(OpenFile, AMissingFileGivesNullAndTheReason) {
    const TempDir scratch(TempDir::Name::like_a_client);
    errno = 0;
    EXPECT_EQ(open_file(scratch.path() / u8("缺少.pak"), "rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace corvath::platform
