// What a self-update sets aside beside the running program, and its removal
// at the next start. The real lock only exists on Windows, where the old
// build keeps its file until it has ended; here a remover that refuses
// stands in for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

#include "corvath/core/base/set_aside.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using corvath::core::remove_set_aside;
using corvath::core::set_aside_path;
using corvath::core::within_client;
using corvath::testing::read_file;
using corvath::testing::TempDir;
using corvath::testing::u8;
using corvath::testing::write_file;

class SetAside : public ::testing::Test {
protected:
    TempDir folder{TempDir::Name::like_a_client};
    fs::path exe = folder.path() / u8("启动器 Corvath.exe");
};

TEST_F(SetAside, TakesTheFirstFreeNumberBesideTheFile) {
    EXPECT_EQ(set_aside_path(exe), folder.path() / u8("启动器 Corvath.exe.1.corvath-old"));
    write_file(set_aside_path(exe), "build 1, still held");
    EXPECT_EQ(set_aside_path(exe), folder.path() / u8("启动器 Corvath.exe.2.corvath-old"));
}

TEST_F(SetAside, NextStartRemovesOnlyWhatWasSetAside) {
    write_file(exe, "new build");
    write_file(folder.path() / u8("启动器 Corvath.exe.1.corvath-old"), "old build");
    write_file(folder.path() / "corvath-update.exe.3.CORVATH-OLD", "old tool");
    write_file(folder.path() / "notes.corvath-old.txt", "not ours");
    write_file(folder.path() / "game.pck.part", "a download's, not ours to remove");
    fs::create_directories(folder.path() / "x.corvath-old");  // a folder: left alone

    EXPECT_EQ(remove_set_aside(folder.path()), 0u);
    std::set<fs::path> left;
    for (const auto& e : fs::directory_iterator(folder.path())) left.insert(e.path().filename());
    EXPECT_EQ(left, (std::set<fs::path>{exe.filename(), "notes.corvath-old.txt", "game.pck.part",
                                        "x.corvath-old"}));
    EXPECT_EQ(read_file(exe), "new build");
}

// The old build may not have ended yet when the new one starts: its file
// stays, nothing fails, and the next start removes it.
TEST_F(SetAside, StillLockedFileWaitsForTheNextStart) {
    const fs::path aside = set_aside_path(exe);
    write_file(aside, "old build, still running");
    int tries = 0;
    const auto locked = [&](const fs::path& p) {
        ++tries;
        EXPECT_EQ(p, aside);
        return false;
    };
    EXPECT_EQ(remove_set_aside(folder.path(), locked), 1u);
    EXPECT_TRUE(fs::exists(aside));
    EXPECT_EQ(tries, 1);

    EXPECT_EQ(remove_set_aside(folder.path()), 0u);  // the next start
    EXPECT_FALSE(fs::exists(aside));
}

TEST_F(SetAside, MissingFolderIsNoFailure) {
    EXPECT_EQ(remove_set_aside(folder.path() / "gone"), 0u);
}

}  // namespace

// A program run from outside the client folder (corvath-update given
// --client) never cleans the folder it runs from.
TEST_F(SetAside, OnlyAProgramInsideTheClientCleansItsFolder) {
    const fs::path root = folder.path() / "client";
    fs::create_directories(root / "bin" / "x64");
    fs::create_directories(folder.path() / "elsewhere");
    fs::create_directories(folder.path() / "client2");
    struct Case {
        fs::path program_folder;
        bool within;
    };
    const std::vector<Case> cases{
        {root, true},
        {root / "bin" / "x64", true},
        {root / "bin" / ".." / "bin", true},
        {folder.path() / "elsewhere", false},
        {folder.path() / "client2", false},
        {root / ".." / "elsewhere", false},
        {folder.path(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(within_client(c.program_folder, root), c.within) << c.program_folder;
}
