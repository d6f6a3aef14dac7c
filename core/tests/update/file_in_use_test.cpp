// A target that another program keeps busy: the replacing rename waits for
// it in short pauses, and a file still busy afterwards fails on its own, is
// not downloaded again, and is named in the one error that asks the player to
// close the game. Here a bind mount over the target makes rename(2) fail with
// EBUSY, the way an open file makes it fail on Windows (root only; skipped
// otherwise). The same wait against a real second process holding the file
// open runs with the platform tests under Wine.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "corvath/platform/replace_file.h"
#include "update_fixture.h"

namespace {

namespace fs = std::filesystem;
using corvath::testing::bytes;
using corvath::testing::read_file;
using corvath::testing::TempDir;

constexpr std::size_t WAIT_STEPS =
    static_cast<std::size_t>(corvath::platform::IN_USE_WAIT / corvath::platform::IN_USE_STEP);

class FileInUse : public corvath::testing::UpdateFixture {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
        publish({{"element/a.pck", fresh}, {"element/data/game.pck", busy_new}});
        client.write("element/a.pck", "old a");
        client.write("element/data/game.pck", busy_old);
        holder.write("game.pck", busy_old);
        ASSERT_EQ(::mount(holder_file().c_str(), target().c_str(), nullptr, MS_BIND, nullptr), 0)
            << std::strerror(errno);
        held = true;
    }
    void TearDown() override { release(); }

    void release() {
        if (held) ::umount2(target().c_str(), MNT_DETACH);
        held = false;
    }
    fs::path target() const { return client.path() / "element/data/game.pck"; }
    fs::path holder_file() const { return holder.path() / "game.pck"; }

    // The fixture's tuning, with a sleeper that also lets go of the target
    // after `release_after` pauses (0: never).
    corvath::core::WorkerTuning tuning_releasing(std::size_t release_after) {
        corvath::core::WorkerTuning t = tuning();
        t.sleeper = [this, release_after](double s) {
            pauses.push_back(s);
            if (pauses.size() == release_after) release();
        };
        return t;
    }
    std::vector<std::string> run_with(const corvath::core::WorkerTuning& t) {
        corvath::core::Worker(server.url(), client.str(), q, t).run();
        return drain();
    }
    static bool any_network_notice(const std::vector<std::string>& records) {
        for (const auto& r : records)
            if (r.find("网络不稳") != std::string::npos) return true;
        return false;
    }

    const std::string fresh = bytes(3000, 1);
    const std::string busy_old = bytes(5000, 2);
    const std::string busy_new = bytes(400'000, 3);
    TempDir holder;
    bool held = false;
};

TEST_F(FileInUse, RenameWaitsForAProgramThatLetsGoSoon) {
    const auto got = run_with(tuning_releasing(3));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "done");
    EXPECT_EQ(pauses, (std::vector<double>{0.5, 0.5, 0.5}));
    EXPECT_FALSE(any_network_notice(got));
    EXPECT_TRUE(read_file(target()) == busy_new) << "the new file is not in place";
    EXPECT_FALSE(fs::exists(client.path() / "element/data/game.pck.part"));
    EXPECT_EQ(server.requests_to("/files/element/data/game.pck").size(), 1u);
}

// Busy for longer than the wait, in both passes: one download, the whole
// wait twice, no network notice, and an error that names the file and asks
// for the game to be closed. With the target free, the next run puts the
// file left whole in its partial file in place without fetching it again.
TEST_F(FileInUse, FileStillBusyAfterTheWaitFailsAndIsNamedInTheError) {
    auto got = run_with(tuning_releasing(0));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(),
              "error 有 1 个文件正被其他程序占用,无法替换(game.pck)。\n"
              "请关闭正在运行的游戏后重开启动器,即可完成更新(已下好的不会重下)。");
    EXPECT_EQ(pauses, std::vector<double>(2 * WAIT_STEPS, 0.5));
    EXPECT_FALSE(any_network_notice(got));
    EXPECT_TRUE(read_file(client.path() / "element/a.pck") == fresh) << "other files go on";
    EXPECT_EQ(server.requests_to("/files/element/data/game.pck").size(), 1u);
    release();
    EXPECT_TRUE(read_file(target()) == busy_old) << "the held file was changed";
    EXPECT_TRUE(read_file(client.path() / "element/data/game.pck.part") == busy_new)
        << "the partial file does not hold the whole new file";

    server.clear_requests();
    pauses.clear();
    got = run_with(tuning_releasing(0));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "done");
    EXPECT_TRUE(read_file(target()) == busy_new) << "the new file is not in place";
    EXPECT_TRUE(server.requests_to("/files/element/data/game.pck").empty());
    EXPECT_TRUE(pauses.empty());
}

}  // namespace
