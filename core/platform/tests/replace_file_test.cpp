#include <gtest/gtest.h>

#include "corvath/platform/replace_file.h"
#include "scratch_dir.h"

namespace corvath::platform {
namespace {

using namespace testing;

class ReplaceFile : public ::testing::Test {
protected:
    ScratchDir scratch;
    fs::path target = scratch.path() / u8("补丁 文件.pak");
    fs::path part = scratch.path() / u8("补丁 文件.pak.part");
};

TEST_F(ReplaceFile, PartReplacesAnExistingTarget) {
    write_all(target, "old contents, longer than the new ones");
    write_all(part, "new");
    replace_file(part, target);
    EXPECT_EQ(read_all(target), "new");
    EXPECT_FALSE(fs::exists(part));
}

TEST_F(ReplaceFile, PartBecomesAMissingTarget) {
    write_all(part, "new");
    replace_file(part, target);
    EXPECT_EQ(read_all(target), "new");
    EXPECT_FALSE(fs::exists(part));
}

TEST_F(ReplaceFile, MissingPartFailsAndLeavesTheTarget) {
    write_all(target, "old");
    EXPECT_THROW(replace_file(part, target), fs::filesystem_error);
    EXPECT_EQ(read_all(target), "old");
}

}  // namespace
}  // namespace corvath::platform
