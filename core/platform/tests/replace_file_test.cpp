#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "corvath/platform/exe_dir.h"
#include "corvath/platform/free_space.h"
#include "corvath/platform/process.h"
#include "corvath/platform/replace_file.h"
#include "temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace corvath::platform {
namespace {

namespace fs = std::filesystem;
using namespace corvath::testing;

class ReplacePart : public ::testing::Test {
protected:
    TempDir scratch{TempDir::Name::like_a_client};
    fs::path target = scratch.path() / u8("补丁 文件.pak");
    fs::path part = scratch.path() / u8("补丁 文件.pak.part");

    // Every way of putting a file in place: at once on the disk, left to the
    // system, and in a batch whose folders are synced at its end.
    struct Way {
        const char* name;
        void (*replace)(const fs::path& from, const fs::path& to);
    };
    static constexpr Way WAYS[] = {
        {"durable at once", [](const fs::path& f, const fs::path& t) { replace_file(f, t); }},
        {"left to the system",
         [](const fs::path& f, const fs::path& t) { replace_file_unsynced(f, t); }},
        {"in a batch",
         [](const fs::path& f, const fs::path& t) {
             FolderSync batch;
             batch.replace_file(f, t);
             batch.sync();
         }},
    };
};

TEST_F(ReplacePart, PartReplacesAnExistingTarget) {
    for (const Way& way : WAYS) {
        SCOPED_TRACE(way.name);
        write_file(target, "old contents, longer than the new ones");
        write_file(part, "new");
        way.replace(part, target);
        EXPECT_EQ(read_file(target), "new");
        EXPECT_FALSE(fs::exists(part));
    }
}

TEST_F(ReplacePart, PartBecomesAMissingTarget) {
    for (const Way& way : WAYS) {
        SCOPED_TRACE(way.name);
        fs::remove(target);
        write_file(part, "new");
        way.replace(part, target);
        EXPECT_EQ(read_file(target), "new");
        EXPECT_FALSE(fs::exists(part));
    }
}

TEST_F(ReplacePart, MissingPartFailsAndLeavesTheTarget) {
    write_file(target, "old");
    for (const Way& way : WAYS) {
        SCOPED_TRACE(way.name);
        EXPECT_THROW(way.replace(part, target), fs::filesystem_error);
        EXPECT_EQ(read_file(target), "old");
    }
}

// The running program's file: set aside, then the new build renamed in. A
// step that fails (injected; the real renames only fail on a broken disk)
// never leaves the name empty.
class ReplaceRunning : public ReplacePart {
protected:
    fs::path aside = scratch.path() / u8("补丁 文件.pak.1.corvath-old");

    // replace_file, except that the rename numbered `failing` (from 1) throws.
    RenameStep failing_at(int failing) {
        return [this, failing](const fs::path& from, const fs::path& to) {
            steps.emplace_back(from, to);
            if (static_cast<int>(steps.size()) == failing)
                throw fs::filesystem_error("injected", from, to,
                                           std::make_error_code(std::errc::io_error));
            replace_file(from, to);
        };
    }
    std::vector<std::pair<fs::path, fs::path>> steps;  // each rename tried
};

TEST_F(ReplaceRunning, SetsTheOldFileAsideAndPutsTheNewOneInPlace) {
    write_file(target, "old build");
    write_file(part, "new build");
    fs::permissions(target, fs::perms::owner_exec, fs::perm_options::add);
    const fs::perms old_perms = fs::status(target).permissions();
    replace_running_file(part, target, aside, failing_at(0));
    EXPECT_EQ(fs::status(target).permissions(), old_perms) << "the new build cannot start";
    EXPECT_EQ(read_file(target), "new build");
    EXPECT_EQ(read_file(aside), "old build");
    EXPECT_FALSE(fs::exists(part));
    EXPECT_EQ(steps, (std::vector<std::pair<fs::path, fs::path>>{{target, aside}, {part, target}}));
}

TEST_F(ReplaceRunning, PutsTheOldFileBackWhenTheNewOneCannotComeIn) {
    write_file(target, "old build");
    write_file(part, "new build");
    EXPECT_THROW(replace_running_file(part, target, aside, failing_at(2)), fs::filesystem_error);
    EXPECT_EQ(read_file(target), "old build");
    EXPECT_FALSE(fs::exists(aside));
    EXPECT_EQ(read_file(part), "new build");  // whole, for the next try
    EXPECT_EQ(steps, (std::vector<std::pair<fs::path, fs::path>>{
                         {target, aside}, {part, target}, {aside, target}}));
}

TEST_F(ReplaceRunning, LeavesEverythingWhenTheOldFileCannotBeSetAside) {
    write_file(target, "old build");
    write_file(part, "new build");
    EXPECT_THROW(replace_running_file(part, target, aside, failing_at(1)), fs::filesystem_error);
    EXPECT_EQ(read_file(target), "old build");
    EXPECT_EQ(read_file(part), "new build");
    EXPECT_FALSE(fs::exists(aside));
    EXPECT_EQ(steps.size(), 1u);
}

// Only the program's own executable counts on every system; a file beside
// it, or a copy of it, is an ordinary file.
TEST(HeldByRunningProgram, IsTheExecutableAndNothingElse) {
    const fs::path exe = fs::path(u8(executable_path()));
    EXPECT_TRUE(held_by_running_program(exe));
    const TempDir scratch;
    const fs::path copy = scratch.path() / exe.filename();
    fs::copy_file(exe, copy);
    EXPECT_FALSE(held_by_running_program(copy));
    EXPECT_FALSE(held_by_running_program(scratch.path() / "missing.exe"));
}

// A client deep enough that its files' paths pass 260 characters: the
// rename and the measure of the drive still work there.
TEST(LongPath, ReplaceAndFreeSpaceWorkBeyond260Characters) {
    const TempDir scratch(TempDir::Name::like_a_client);
    fs::path folder = scratch.path();
    while (folder.native().size() < 300) folder /= u8("很长的文件夹名字 long folder name");
    fs::create_directories(folder);
    const fs::path target = folder / u8("补丁 文件.pak");
    const fs::path part = folder / u8("补丁 文件.pak.part");
    ASSERT_GT(target.native().size(), 260u);
    write_file(target, "old");
    write_file(part, "new");
    replace_file(part, target);
    EXPECT_EQ(read_file(target), "new");
    EXPECT_FALSE(fs::exists(part));
    EXPECT_TRUE(free_space(folder / "element"));
}

// A missing partial file is no program holding anything: no waiting.
TEST_F(ReplacePart, WhenFreeDoesNotWaitOnOtherFailures) {
    write_file(target, "old");
    std::vector<double> pauses;
    EXPECT_THROW(replace_file_when_free(part, target, [&](double s) { pauses.push_back(s); }),
                 fs::filesystem_error);
    EXPECT_TRUE(pauses.empty());
}

// The probe, in a folder of its own, holding the target open the way a
// running game does, until it is told to let go or `seconds` have passed.
class HeldByAnotherProgram {
public:
    HeldByAnotherProgram(const fs::path& folder, const fs::path& file, double seconds)
        : folder_(folder) {
        fs::create_directories(folder_);
        write_file(folder_ / "hold.txt", std::to_string(seconds) + "\n" + to_utf8(file) + "\n");
        const auto failure = start_process(executable_dir() + "/" + PROBE_NAME, to_utf8(folder_));
        EXPECT_FALSE(failure) << *failure;
        started_ = !failure && wait_for("holding.txt");
    }
    ~HeldByAnotherProgram() {
        if (!started_) return;
        write_file(folder_ / "release.txt", "now");
        wait_for("released.txt");
    }
    HeldByAnotherProgram(const HeldByAnotherProgram&) = delete;
    HeldByAnotherProgram& operator=(const HeldByAnotherProgram&) = delete;

    bool started() const { return started_; }
    bool released() const { return fs::exists(folder_ / "released.txt"); }

private:
    bool wait_for(const char* name) const {
        for (int i = 0; i < 1200 && !fs::exists(folder_ / name); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return fs::exists(folder_ / name);
    }
    fs::path folder_;
    bool started_ = false;
};

// A program that lets go after a few seconds: the rename waits for it, in
// real pauses, and then puts the new file in place.
TEST_F(ReplacePart, WhenFreeWaitsForAProgramThatLetsGoSoon) {
    write_file(target, "old");
    write_file(part, "new");
    int pauses = 0;
    {
        HeldByAnotherProgram game(scratch.path() / "game", target, 2);
        ASSERT_TRUE(game.started());
        replace_file_when_free(part, target, [&](double s) {
            ++pauses;
            std::this_thread::sleep_for(std::chrono::duration<double>(s));
        });
    }
    EXPECT_EQ(read_file(target), "new");
    EXPECT_FALSE(fs::exists(part));
#ifdef _WIN32
    EXPECT_GT(pauses, 0) << "the target was held, yet the rename went through at once";
#else
    EXPECT_EQ(pauses, 0) << "an open file does not stop a rename here";
#endif
}

#ifdef _WIN32
// Held for longer than the wait: the last failure comes out, named as a file
// in use, after the whole wait in steps; nothing has moved.
TEST_F(ReplacePart, WhenFreeGivesUpAfterTheWholeWait) {
    write_file(target, "old");
    write_file(part, "new");
    std::vector<double> pauses;
    HeldByAnotherProgram game(scratch.path() / "game", target, 120);
    ASSERT_TRUE(game.started());
    try {
        replace_file_when_free(part, target, [&](double s) { pauses.push_back(s); });
        ADD_FAILURE() << "replaced a file another program holds open";
    } catch (const fs::filesystem_error& e) {
        EXPECT_TRUE(file_in_use(e.code(), target)) << e.what();
    }
    EXPECT_FALSE(game.released());
    EXPECT_EQ(pauses, std::vector<double>(static_cast<std::size_t>(IN_USE_WAIT / IN_USE_STEP),
                                          IN_USE_STEP));
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(read_file(part), "new");
}

// "Access denied" is what Windows answers for a target held open without
// delete sharing, and also for a read-only one, which no waiting cures.
TEST_F(ReplacePart, AccessDeniedMeansInUseOnlyForAWritableTarget) {
    write_file(target, "old");
    const std::error_code denied(ERROR_ACCESS_DENIED, std::system_category());
    EXPECT_TRUE(file_in_use(denied, target));
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(file_in_use(denied, target));
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(file_in_use(denied, scratch.path() / "missing.pak"));
    EXPECT_TRUE(
        file_in_use(std::error_code(ERROR_SHARING_VIOLATION, std::system_category()), target));
}
#endif

}  // namespace
}  // namespace corvath::platform
