// The program's own files: created afresh in place of whatever the name
// held, continued only when they are a plain file with no second name.
#include <gtest/gtest.h>

#include <cstdio>

#include "corvath/platform/own_file.h"
#include "scratch_dir.h"

namespace corvath::platform {
namespace {

using namespace testing;

class OwnFile : public ::testing::Test {
protected:
    ScratchDir scratch;
    fs::path file = scratch.path() / u8("补丁 数据.pck.part");
    fs::path victim = scratch.path() / "victim";

    // Opens, writes `text` and closes; false when the open was refused.
    bool put(bool append, const std::string& text) {
        std::error_code ec;
        std::FILE* f = open_own_file(file, append, ec);
        if (f == nullptr) return false;
        EXPECT_FALSE(ec);
        EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
        EXPECT_EQ(std::fclose(f), 0);
        return true;
    }
};

TEST_F(OwnFile, NewFileReplacesTheOldOneAndAppendingContinuesIt) {
    write_all(file, "an older and longer partial file");
    EXPECT_TRUE(put(false, "new"));
    EXPECT_EQ(read_all(file), "new");
    EXPECT_TRUE(put(true, " more"));
    EXPECT_EQ(read_all(file), "new more");
    fs::remove(file);
    EXPECT_TRUE(put(true, "made"));
    EXPECT_EQ(read_all(file), "made");
}

TEST_F(OwnFile, SecondNameOfAnotherFileIsNeverWrittenThrough) {
    write_all(victim, "precious");
    fs::create_hard_link(victim, file);
    EXPECT_FALSE(put(true, "appended"));
    EXPECT_EQ(read_all(victim), "precious");
    EXPECT_TRUE(put(false, "mine"));
    EXPECT_EQ(read_all(file), "mine");
    EXPECT_EQ(read_all(victim), "precious");
    EXPECT_EQ(fs::hard_link_count(victim), 1u);
}

TEST_F(OwnFile, FolderUnderTheNameIsRefusedEitherWay) {
    fs::create_directory(file);
    std::error_code ec;
    for (bool append : {false, true}) {
        EXPECT_EQ(open_own_file(file, append, ec), nullptr);
        EXPECT_TRUE(ec);
    }
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_FALSE(is_link(file));
}

#ifndef _WIN32
TEST_F(OwnFile, SymbolicLinkIsRefusedOrReplacedNeverFollowed) {
    write_all(victim, "precious");
    fs::create_symlink(victim, file);
    EXPECT_TRUE(is_link(file));
    EXPECT_FALSE(put(true, "appended"));
    EXPECT_TRUE(put(false, "mine"));
    EXPECT_FALSE(is_link(file));
    EXPECT_EQ(read_all(file), "mine");
    EXPECT_EQ(read_all(victim), "precious");
}
#endif

}  // namespace
}  // namespace corvath::platform
