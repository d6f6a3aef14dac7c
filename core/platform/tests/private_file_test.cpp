#include <gtest/gtest.h>

#include "corvath/platform/private_file.h"
#include "scratch_dir.h"

namespace corvath::platform {
namespace {

using namespace testing;

class PrivateFile : public ::testing::Test {
protected:
    ScratchDir scratch;
    fs::path key = scratch.path() / u8("发布 密钥.pem");
};

TEST_F(PrivateFile, HoldsTheBytesAndOnlyItsOwnerMayReadIt) {
    write_private_file(key, "secret\n");
    EXPECT_EQ(read_all(key), "secret\n");
#ifndef _WIN32
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
#endif
}

TEST_F(PrivateFile, NeverReplacesAnExistingFile) {
    write_all(key, "the operator's only key");
    try {
        write_private_file(key, "new");
        ADD_FAILURE() << "an existing file was replaced";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.code(), std::errc::file_exists);
    }
    EXPECT_EQ(read_all(key), "the operator's only key");
}

#ifndef _WIN32
TEST_F(PrivateFile, WritesNothingThroughADanglingLink) {
    const fs::path elsewhere = scratch.path() / "elsewhere.pem";
    fs::create_symlink(elsewhere, key);
    EXPECT_THROW(write_private_file(key, "secret"), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(elsewhere));
}
#endif

}  // namespace
}  // namespace corvath::platform
