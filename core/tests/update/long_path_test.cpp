// A client folder deep enough, with Chinese and spaces in its names, that its
// files' paths pass 260 characters: the keys map into it, a partial file
// there is resumed, and the new file is put in place.
#include <filesystem>
#include <fstream>

#include "corvath/core/base/utf8_path.h"
#include "update_fixture.h"

namespace {

namespace fs = std::filesystem;
using corvath::testing::bytes;
using corvath::testing::read_file;

class LongPaths : public corvath::testing::UpdateFixture {};

TEST_F(LongPaths, UpdateReachesFilesPast260Characters) {
    fs::path root = client.path();
    while (root.native().size() < 280) root /= fs::path(u8"游戏 客户端 a long folder name");
    const std::string key = "element/data/models/a-long-file-name.pck";
    const std::string data = bytes(300'000, 5);
    publish({{key, data}, {"element/elementclient.exe", "exe"}});
    const fs::path target = root / key;
    fs::create_directories(target.parent_path());
    {
        std::ofstream part(fs::path(target) += ".part", std::ios::binary);
        part << data.substr(0, 100'000);
    }
    ASSERT_GT(target.native().size(), 260u);

    corvath::core::Worker(server.url(), corvath::core::path_utf8(root), q, tuning()).run();
    const auto got = drain();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "done");
    EXPECT_TRUE(read_file(target) == data) << "the new file is not in place";
    EXPECT_EQ(read_file(root / "element/elementclient.exe"), "exe");
    const auto asked = server.requests_to("/files/" + key);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].header("Range"), "bytes=100000-");
}

}  // namespace
