// corvath-mkmanifest's publishing step: what it lists, copies and refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "arguments.h"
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

TEST(MkManifest, PublishesEveryFileWithSlashKeysAsCopies) {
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
    EXPECT_EQ(summary.copies, 5u);

    // The served bytes are the published ones, whatever happens to the
    // client folder afterwards.
    EXPECT_NE(inode(out.path() / "files/element/elementclient.exe"),
              inode(client.path() / "element/elementclient.exe"));
    std::ofstream(client.path() / "element/elementclient.exe",
                  std::ios::binary | std::ios::in | std::ios::out)
        << "GAME";
    EXPECT_EQ(read_file(out.path() / "files/element/elementclient.exe"), "game");
    std::size_t entries = 0;
    for (const auto& e : fs::recursive_directory_iterator(out.path() / "files"))
        entries += e.is_regular_file();
    EXPECT_EQ(entries, 5u);  // no temporary copy left behind
}

TEST(MkManifest, RefusesFoldersThatOverlapAndLeavesTheClientAlone) {
    struct Case {
        const char* what;
        std::string client, out;
    };
    const Case cases[] = {
        {"client inside the output", "srv/files", "srv"},
        {"output inside the client", "client", "client/patch"},
        {"the same folder", "client", "client"},
        {"the same folder through a link", "client", "link_to_client"},
        {"client inside the output through a link", "link_to_files", "srv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir top;
        top.write("srv/files/a.txt", "data");
        top.write("srv/files/element/x", "x");
        top.write("client/a.txt", "data");
        fs::create_directory_symlink(top.path() / "client", top.path() / "link_to_client");
        fs::create_directory_symlink(top.path() / "srv/files", top.path() / "link_to_files");
        EXPECT_THROW(corvath::tools::publish(top.path() / c.client, top.path() / c.out),
                     std::runtime_error);
        EXPECT_EQ(read_file(top.path() / "srv/files/a.txt"), "data");
        EXPECT_EQ(read_file(top.path() / "client/a.txt"), "data");
        EXPECT_FALSE(fs::exists(top.path() / "client/patch"));
        EXPECT_FALSE(fs::exists(top.path() / "srv/manifest.json"));
    }
}

TEST(MkManifest, CommandLineTakesTwoFoldersAndRefusesOptions) {
    using corvath::tools::parse_arguments;
    auto args = parse_arguments({"client", "out"});
    ASSERT_TRUE(args);
    EXPECT_EQ(args->client, "client");
    EXPECT_EQ(args->out, "out");
    const std::vector<std::vector<std::string>> refused{
        {},          {"client"},    {"a", "b", "c"},   {"--keygen", "x"},
        {"x", "-o"}, {"-h", "out"}, {"--help", "out"}, {"-", "out"},
    };
    for (const auto& r : refused) EXPECT_FALSE(parse_arguments(r)) << ::testing::PrintToString(r);
    // A folder whose name starts with a dash is still reachable after "--".
    args = parse_arguments({"--", "-client", "out"});
    ASSERT_TRUE(args);
    EXPECT_EQ(args->client, "-client");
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
