// Publishing over earlier releases: which patches a large file gets, from
// which versions, and what is pruned once the patch depth no longer needs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "corvath/core/base/hash.h"
#include "corvath/core/update/patch_format.h"
#include "publish.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using corvath::testing::bytes;
using corvath::testing::read_file;
using corvath::testing::TempDir;

constexpr std::size_t MiB = 1 << 20;

class PatchPublish : public ::testing::Test {
protected:
    TempDir client, out;
    std::vector<std::string> versions;  // digests of big.pck, oldest first

    // Release r: big.pck changes in a few places, small.txt (below the
    // large-file threshold) changes too and never gets a patch.
    nlohmann::json release(unsigned r, unsigned depth = 3) {
        std::string big = bytes(MiB + 4096, 11);
        for (unsigned i = 0; i <= r; ++i) big.replace(i * 100000 + 7, 50, bytes(50, 100 + r + i));
        client.write("element/big.pck", big);
        client.write("element/small.txt", "release " + std::to_string(r));
        versions.push_back(
            corvath::core::sha256_file((client.path() / "element/big.pck").string()));
        corvath::tools::PublishOptions options;
        options.patch_depth = depth;
        options.patch = {3, 256 * 1024, 64 * 1024};  // small and quick
        corvath::tools::publish(client.path(), out.path(), options);
        return nlohmann::json::parse(read_file(out.path() / "manifest.json"));
    }

    // The versions (as release numbers) big.pck's entry lists patches from.
    std::set<unsigned> patched_from(const nlohmann::json& manifest) const {
        std::set<unsigned> from;
        const auto& entry = manifest["files"]["element/big.pck"];
        for (const auto& p : entry.value("patches", nlohmann::json::array())) {
            const auto it =
                std::find(versions.begin(), versions.end(), p["from"].get<std::string>());
            from.insert(static_cast<unsigned>(it - versions.begin()));
            const fs::path file =
                out.path() / corvath::core::patch_path(p["from"], entry["sha256"]);
            EXPECT_EQ(fs::file_size(file), p["size"].get<std::uint64_t>());
            EXPECT_EQ(corvath::core::sha256_file(file.string()), p["sha256"]);
        }
        EXPECT_FALSE(manifest["files"]["element/small.txt"].contains("patches"));
        return from;
    }

    std::size_t count(const fs::path& dir) const {
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) return 0;
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
    bool kept(unsigned r) const { return fs::exists(out.path() / "history/files" / versions[r]); }
};

TEST_F(PatchPublish, EachReleaseGetsPatchesFromTheLastThreeAndPrunesTheRest) {
    EXPECT_EQ(patched_from(release(0)), std::set<unsigned>{});
    EXPECT_EQ(count(out.path() / "patch"), 0u);
    // Over one release, two, and four.
    EXPECT_EQ(patched_from(release(1)), (std::set<unsigned>{0}));
    EXPECT_EQ(patched_from(release(2)), (std::set<unsigned>{0, 1}));
    EXPECT_EQ(patched_from(release(3)), (std::set<unsigned>{0, 1, 2}));
    EXPECT_EQ(patched_from(release(4)), (std::set<unsigned>{1, 2, 3}));
    // Only the listed patches are served, and only the versions the next
    // release patches from are kept.
    EXPECT_EQ(count(out.path() / "patch"), 3u);
    EXPECT_FALSE(kept(0));
    EXPECT_FALSE(kept(1));
    EXPECT_TRUE(kept(2) && kept(3) && kept(4));
    EXPECT_EQ(count(out.path() / "history/files"), 3u);
}

TEST_F(PatchPublish, ARepublishedReleaseKeepsItsPatchesAndDepthZeroDropsThemAll) {
    release(0);
    const auto first = release(1);
    // The same client again: the same patches, not made again.
    const auto made =
        fs::last_write_time(out.path() / corvath::core::patch_path(versions[0], versions[1]));
    versions.pop_back();
    const auto again = release(1);
    EXPECT_EQ(again["files"]["element/big.pck"]["patches"],
              first["files"]["element/big.pck"]["patches"]);
    EXPECT_EQ(fs::last_write_time(out.path() / corvath::core::patch_path(versions[0], versions[1])),
              made);
    EXPECT_EQ(patched_from(release(2, 0)), std::set<unsigned>{});
    EXPECT_EQ(count(out.path() / "patch"), 0u);
    EXPECT_EQ(count(out.path() / "history/files"), 0u);
}

}  // namespace
