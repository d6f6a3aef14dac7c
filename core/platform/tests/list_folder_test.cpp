/*
 * Checks listing and removing folders on real scratch trees: paths past 260 characters, empty and
 * missing folders, and, outside Windows, symbolic links. The cases build a tree, turn the listing
 * into a map through listed, and compare names and kinds; the removal cases then look at what is
 * left on disk.
 */
#include "corvath/platform/list_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "temp_dir.h"

namespace corvath::platform {
namespace {

namespace fs = std::filesystem;
using namespace corvath::testing;
using Kind = FolderEntry::Kind;

// The map sorts by name, so the comparisons don't depend on the order in which the file system
// returns entries.
std::map<std::string, Kind> listed(const fs::path& folder) {
    std::map<std::string, Kind> names;
    for (const auto& e : list_folder(folder)) names[to_utf8(e.name)] = e.kind;
    return names;
}

// A folder below `base` whose path passes 260 characters, with spaces and
// Chinese in its names as a player's client folder may have.
fs::path deep_folder(const fs::path& base) {
    // The native size counts UTF-16 units on Windows and bytes elsewhere. A piece with its
    // separator adds 26 units or 36 bytes, so an empty base would need 11 or 8 pieces to reach
    // 280.
    fs::path p = base;
    while (p.native().size() < 280) p /= u8("游戏 客户端 a long folder name");
    fs::create_directories(p);
    return p;
}

TEST(ListFolder, ListsFilesAndFoldersPast260Characters) {
    const TempDir scratch(TempDir::Name::like_a_client);
    const fs::path deep = deep_folder(scratch.path());
    write_file(deep / u8("说明 文件.txt"), "x");
    write_file(deep / "elementclient.exe", "");
    fs::create_directory(deep / u8("数据"));
    // Guards the premise: with a shorter path the test could pass without crossing the limit.
    ASSERT_GT((deep / u8("说明 文件.txt")).native().size(), 260u);

    EXPECT_EQ(listed(deep), (std::map<std::string, Kind>{{"说明 文件.txt", Kind::file},
                                                         {"elementclient.exe", Kind::file},
                                                         {"数据", Kind::folder}}));
}

TEST(ListFolder, AnEmptyFolderListsNothingAndAMissingOneFails) {
    const TempDir scratch(TempDir::Name::like_a_client);
    EXPECT_TRUE(list_folder(scratch.path()).empty());
    // A missing folder must throw, or it would look the same as an empty one.
    EXPECT_THROW(list_folder(scratch.path() / u8("没有")), fs::filesystem_error);
}

TEST(RemoveTree, RemovesAFolderPast260CharactersWithAllItHolds) {
    const TempDir scratch(TempDir::Name::like_a_client);
    const fs::path top = scratch.path() / u8("客户端");
    // Creating the deep folder also makes top, its ancestor.
    const fs::path deep = deep_folder(top);
    write_file(deep / u8("说明 文件.txt"), "x");
    fs::create_directory(deep / u8("空 文件夹"));
    write_file(top / "near.txt", "x");

    EXPECT_TRUE(remove_tree(top));
    EXPECT_FALSE(fs::exists(top));
    EXPECT_TRUE(fs::exists(scratch.path()));
    EXPECT_FALSE(remove_tree(top));  // nothing there any more
}

#ifndef _WIN32  // symbolic links need a privilege on Windows, and Wine has none
TEST(ListFolder, ReportsALinkWithoutFollowingIt) {
    const TempDir scratch(TempDir::Name::like_a_client);
    fs::create_directory(scratch.path() / "real");
    write_file(scratch.path() / "real" / "inside", "x");
    fs::create_directory(scratch.path() / "listed");
    // One link leads to a folder and one to a file, so following either would report the target's
    // kind instead of link.
    fs::create_directory_symlink(scratch.path() / "real", scratch.path() / "listed" / "to real");
    fs::create_symlink(scratch.path() / "real" / "inside", scratch.path() / "listed" / "to file");

    EXPECT_EQ(listed(scratch.path() / "listed"),
              (std::map<std::string, Kind>{{"to real", Kind::link}, {"to file", Kind::link}}));

    // Removing the folder removes the links, never what they lead to.
    EXPECT_TRUE(remove_tree(scratch.path() / "listed"));
    EXPECT_EQ(read_file(scratch.path() / "real" / "inside"), "x");
}
#endif

}  // namespace
}  // namespace corvath::platform
