// Copying a file's bytes for publishing: the copy is independent of its
// source, replaces a longer file completely, and fails loudly.
#include <gtest/gtest.h>

#include <fstream>

#include "corvath/platform/copy_file.h"
#include "scratch_dir.h"

namespace corvath::platform {
namespace {

using namespace testing;

class CopyFileBytes : public ::testing::Test {
protected:
    ScratchDir scratch;
    fs::path source = scratch.path() / u8("客户端 文件.pak");
    fs::path copy = scratch.path() / u8("发布 文件.pak");
};

TEST_F(CopyFileBytes, CopyStaysWhenTheSourceIsChangedInPlace) {
    const std::string bytes(300000, 'x');
    write_all(source, bytes);
    copy_file_bytes(source, copy);
    {
        std::fstream f(source, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(1000);
        f << "changed in place";
    }
    EXPECT_EQ(read_all(copy), bytes);
}

TEST_F(CopyFileBytes, ReplacesALongerFileWhole) {
    write_all(copy, "an older and much longer publication of the file");
    write_all(source, "new");
    copy_file_bytes(source, copy);
    EXPECT_EQ(read_all(copy), "new");
}

TEST_F(CopyFileBytes, MissingSourceThrows) { EXPECT_ANY_THROW(copy_file_bytes(source, copy)); }

}  // namespace
}  // namespace corvath::platform
