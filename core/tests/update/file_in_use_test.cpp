// A target that another program keeps busy: the replacing rename waits for
// it in short pauses, and a file still busy afterwards fails on its own, is
// not downloaded again, and is named in the one error that asks the player to
// close the game. On Windows the target is held open without delete sharing,
// as a running game holds its files; here a bind mount over the target makes
// rename(2) fail with EBUSY the same way (root only; skipped otherwise). The
// platform tests hold a file open from a second process.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mount.h>
#include <unistd.h>
#endif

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

// Keeps `target` from being replaced until release().
class Holder {
public:
    // Empty when holding worked; else why not.
    std::string hold(const fs::path& target, const fs::path& spare) {
#ifdef _WIN32
        (void)spare;
        handle_ = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) return "cannot open the target";
#else
        if (::mount(spare.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return std::strerror(errno);
        target_ = target;
#endif
        held_ = true;
        return {};
    }
    void release() {
        if (!held_) return;
#ifdef _WIN32
        CloseHandle(handle_);
#else
        ::umount2(target_.c_str(), MNT_DETACH);
#endif
        held_ = false;
    }
    ~Holder() { release(); }

private:
    bool held_ = false;
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    fs::path target_;
#endif
};

class FileInUse : public corvath::testing::UpdateFixture {
protected:
    void SetUp() override {
#ifndef _WIN32
        if (::geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
#endif
        publish({{"element/a.pck", fresh}, {"element/data/game.pck", busy_new}});
        client.write("element/a.pck", "old a");
        client.write("element/data/game.pck", busy_old);
        spare.write("game.pck", busy_old);
        const std::string failure = holder.hold(target(), spare.path() / "game.pck");
        ASSERT_TRUE(failure.empty()) << failure;
    }

    void release() { holder.release(); }
    fs::path target() const { return client.path() / "element/data/game.pck"; }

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
    TempDir spare;  // what the bind mount shows in place of the target
    Holder holder;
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
