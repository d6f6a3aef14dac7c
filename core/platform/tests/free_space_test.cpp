#include <gtest/gtest.h>

#include "corvath/platform/free_space.h"
#include "temp_dir.h"

namespace corvath::platform {
namespace {

using namespace corvath::testing;

// A folder not made yet (a client about to be installed) is measured on the
// drive it will be made on.
TEST(FreeSpace, MeasuresTheDriveOfAFolderNotMadeYet) {
    const TempDir scratch(TempDir::Name::like_a_client);
    const auto here = free_space(scratch.path());
    const auto later = free_space(scratch.path() / u8("游戏 客户端") / "element");
    ASSERT_TRUE(here);
    ASSERT_TRUE(later);
    EXPECT_GT(*here, 0u);
    const std::uint64_t slack = 64u << 20;  // others write to the same drive meanwhile
    EXPECT_LE(*later, *here + slack);
    EXPECT_GE(*later + slack, *here);
}

}  // namespace
}  // namespace corvath::platform
