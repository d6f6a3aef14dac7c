// The partial file both downloads write through: where it continues, where
// it starts over, and the progress it reports.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "corvath/core/base/partial_file.h"
#include "temp_dir.h"

using corvath::core::PartialFile;
using corvath::core::ProgressMessage;
using corvath::core::ProgressQueue;
using corvath::testing::read_file;
using corvath::testing::TempDir;

namespace {

// Takes messages until the queue is empty. That gives the complete list only because the writes
// happened earlier on this same thread.
std::vector<ProgressMessage> drain(ProgressQueue& q) {
    std::vector<ProgressMessage> seen;
    while (auto m = q.try_pop()) seen.push_back(*m);
    return seen;
}

// Members are built in the order they are declared: the meter takes the queue and the partial file
// takes the folder's path, so dir_ and queue_ must stay ahead of them.
class PartialFileTest : public ::testing::Test {
protected:
    TempDir dir_;
    std::shared_ptr<ProgressQueue> queue_ = std::make_shared<ProgressQueue>();
    corvath::core::DownloadMeter meter_{queue_};
    PartialFile part_{dir_.path() / "file.bin.part"};
};

}  // namespace

TEST_F(PartialFileTest, MissingFileHasNoLengthAndRemovesQuietly) {
    EXPECT_EQ(part_.length(), 0u);
    // Removing a file that does not exist must not throw.
    part_.remove();
    EXPECT_FALSE(part_.is_open());
}

TEST_F(PartialFileTest, ResumingAppendsAndCountsOnFromTheGivenBytes) {
    dir_.write("file.bin.part", "abc");
    ASSERT_EQ(part_.length(), 3u);
    // The second argument is where counting begins, not the file's length: 1000 bytes from before
    // this file plus the 3 on disk. The two writes then bring it to 1005 and 1006.
    part_.open(true, 1000 + 3, meter_);
    part_.write("de", 2);
    part_.write("f", 1);
    EXPECT_EQ(part_.counted(), 1006u);
    part_.close();
    EXPECT_FALSE(part_.is_open());
    EXPECT_EQ(read_file(part_.path()), "abcdef");
    // One message per write, each with the running count; opening and closing add none.
    EXPECT_EQ(drain(*queue_),
              (std::vector{ProgressMessage::progress(1005), ProgressMessage::progress(1006)}));
}

TEST_F(PartialFileTest, StartingOverEmptiesTheFile) {
    // Longer than the new content, so bytes left from the old file would show up behind "new".
    dir_.write("file.bin.part", "stale bytes");
    part_.open(false, 0, meter_);
    part_.write("new", 3);
    part_.close();
    EXPECT_EQ(read_file(part_.path()), "new");
    EXPECT_EQ(part_.length(), 3u);
    // Counting starts at the 0 passed to open, so the 11 stale bytes are not included.
    EXPECT_EQ(drain(*queue_), std::vector{ProgressMessage::progress(3)});
    part_.remove();
    EXPECT_EQ(part_.length(), 0u);
}

TEST_F(PartialFileTest, AFolderInTheWayFailsWithItsName) {
    std::filesystem::create_directory(part_.path());
    // Caught by hand because the message must name the file, which EXPECT_THROW does not look at.
    try {
        part_.open(false, 0, meter_);
        FAIL() << "opened a folder for writing";
    } catch (const std::system_error& e) {
        EXPECT_NE(std::string(e.what()).find("file.bin.part"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(part_.is_open());
}
