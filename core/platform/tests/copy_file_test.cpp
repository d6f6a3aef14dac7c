// Copying a file's bytes for publishing: the copy is independent of its
// source, replaces a longer file completely, and fails loudly.
#include <gtest/gtest.h>

#include <fstream>

#include "corvath/platform/copy_file.h"
#include "temp_dir.h"

namespace corvath::platform {
namespace {

namespace fs = std::filesystem;
using namespace corvath::testing;

class CopyFileBytes : public ::testing::Test {
protected:
    TempDir scratch{TempDir::Name::like_a_client};
    fs::path source = scratch.path() / u8("客户端 文件.pak");
    fs::path copy = scratch.path() / u8("发布 文件.pak");
};

TEST_F(CopyFileBytes, CopyStaysWhenTheSourceIsChangedInPlace) {
    const std::string bytes(300000, 'x');
    write_file(source, bytes);
    copy_file_bytes(source, copy);
    {
        std::fstream f(source, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(1000);
        f << "changed in place";
    }
    EXPECT_EQ(read_file(copy), bytes);
}

TEST_F(CopyFileBytes, ReplacesALongerFileWhole) {
    write_file(copy, "an older and much longer publication of the file");
    write_file(source, "new");
    copy_file_bytes(source, copy);
    EXPECT_EQ(read_file(copy), "new");
}

TEST_F(CopyFileBytes, MissingSourceThrows) { EXPECT_ANY_THROW(copy_file_bytes(source, copy)); }

}  // namespace
}  // namespace corvath::platform
