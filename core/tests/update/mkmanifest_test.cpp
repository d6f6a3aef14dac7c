// corvath-mkmanifest's publishing step: what it lists, links and refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "publish.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using corvath::testing::read_file;
using corvath::testing::TempDir;

ino_t inode(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_ino;
}

TEST(MkManifest, PublishesEveryFileWithSlashKeysAsHardLinks) {
    TempDir client, out;
    client.write("element/elementclient.exe", "game");
    client.write("element/sub/a.pck", "");
    client.write("readme.txt", "hello");
    fs::create_directory_symlink("element/sub", client.path() / "alias");
    fs::create_symlink("../readme.txt", client.path() / "element/readme_link");

    auto summary = corvath::tools::publish(client.path(), out.path());
    EXPECT_EQ(summary.files, 5u);
    EXPECT_EQ(summary.bytes, 4u + 5 + 5);
    auto m = nlohmann::json::parse(read_file(out.path() / "manifest.json"));
    EXPECT_EQ(m["files"]["element/sub/a.pck"],
              nlohmann::json(
                  {{"sha256", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                   {"size", 0}}));
    EXPECT_EQ(m["files"]["readme.txt"]["size"], 5);
    EXPECT_TRUE(m["files"].contains("alias/a.pck"));
    EXPECT_EQ(m["files"]["element/readme_link"]["sha256"], m["files"]["readme.txt"]["sha256"]);
    EXPECT_EQ(read_file(out.path() / "files/element/readme_link"), "hello");
    EXPECT_EQ(inode(out.path() / "files/element/elementclient.exe"),
              inode(client.path() / "element/elementclient.exe"));
    EXPECT_EQ(summary.hard_links, 5u);
}

TEST(MkManifest, RefusesLinksOutOfTheClientAndOutputInsideIt) {
    TempDir outside, client, out;
    outside.write("secret", "x");
    client.write("a", "a");
    fs::create_symlink(outside.path() / "secret", client.path() / "escape");
    EXPECT_THROW(corvath::tools::publish(client.path(), out.path()), std::runtime_error);
    EXPECT_FALSE(fs::exists(out.path() / "manifest.json"));

    fs::remove(client.path() / "escape");
    fs::create_directory_symlink(client.path(), client.path() / "loop");
    EXPECT_THROW(corvath::tools::publish(client.path(), out.path()), std::runtime_error);

    fs::remove(client.path() / "loop");
    EXPECT_THROW(corvath::tools::publish(client.path(), client.path() / "patch"),
                 std::runtime_error);
}

}  // namespace
