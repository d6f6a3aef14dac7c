// The program's own files: created afresh in place of whatever the name
// held, continued only when they are a plain file with no second name.
#include <gtest/gtest.h>

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "corvath/platform/own_file.h"
#include "temp_dir.h"

namespace corvath::platform {
namespace {

namespace fs = std::filesystem;
using namespace corvath::testing;

class OwnFile : public ::testing::Test {
protected:
    TempDir scratch{TempDir::Name::like_a_client};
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

    // Why opening the file is refused; no error when it opens.
    std::error_code refusal(bool append) {
        std::error_code ec;
        if (std::FILE* f = open_own_file(file, append, ec)) std::fclose(f);
        return ec;
    }
};

// What a refusal of ours reports, in each system's terms.
#ifdef _WIN32
const std::error_code SECOND_NAME(ERROR_TOO_MANY_LINKS, std::system_category());
#else
const std::error_code SECOND_NAME = std::make_error_code(std::errc::too_many_links);
const std::error_code NO_PLAIN_FILE = std::make_error_code(std::errc::invalid_argument);
#endif

TEST_F(OwnFile, NewFileReplacesTheOldOneAndAppendingContinuesIt) {
    write_file(file, "an older and longer partial file");
    EXPECT_TRUE(put(false, "new"));
    EXPECT_EQ(read_file(file), "new");
    EXPECT_TRUE(put(true, " more"));
    EXPECT_EQ(read_file(file), "new more");
    fs::remove(file);
    EXPECT_TRUE(put(true, "made"));
    EXPECT_EQ(read_file(file), "made");
}

TEST_F(OwnFile, SecondNameOfAnotherFileIsNeverWrittenThrough) {
    write_file(victim, "precious");
    fs::create_hard_link(victim, file);
    EXPECT_FALSE(put(true, "appended"));
    EXPECT_EQ(refusal(true), SECOND_NAME);
    EXPECT_EQ(read_file(victim), "precious");
    EXPECT_TRUE(put(false, "mine"));
    EXPECT_EQ(read_file(file), "mine");
    EXPECT_EQ(read_file(victim), "precious");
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
    write_file(victim, "precious");
    fs::create_symlink(victim, file);
    EXPECT_TRUE(is_link(file));
    EXPECT_FALSE(put(true, "appended"));
    EXPECT_TRUE(put(false, "mine"));
    EXPECT_FALSE(is_link(file));
    EXPECT_EQ(read_file(file), "mine");
    EXPECT_EQ(read_file(victim), "precious");
}

// A FIFO opens at once while someone reads it, yet it is no file to continue.
TEST_F(OwnFile, FifoWithAReaderIsRefusedAsNoPlainFile) {
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    const int reader = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(refusal(true), NO_PLAIN_FILE);
    ::close(reader);
    EXPECT_EQ(fs::status(file).type(), fs::file_type::fifo);
}
#endif

}  // namespace
}  // namespace corvath::platform
