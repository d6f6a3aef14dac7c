/*
 * Checks that a digest fed in pieces, or begun from bytes on disk, equals the one sha256_file
 * gives for the same data. Each test uses one hasher for more than one digest, with reset()
 * between them.
 */
#include <gtest/gtest.h>

#include <string>

#include "background_sha256.h"
#include "corvath/core/base/hash.h"
#include "temp_dir.h"

using corvath::core::sha256_file;
using corvath::core::detail::BackgroundSha256;
using corvath::testing::bytes;
using corvath::testing::TempDir;

// Small blocks and a short queue force every hand-over path: partial blocks,
// pieces spanning blocks, and a receiver that must wait for the hasher.
TEST(BackgroundSha256, MatchesAFileDigestWhateverThePieces) {
    TempDir dir;
    const std::string data = bytes(100'003);
    const std::string expected = sha256_file(dir.write("whole", data).string());

    BackgroundSha256 sha(4096, 2);
    for (std::size_t piece : {1u, 7u, 4096u, 5000u, 65536u, 200'000u}) {
        SCOPED_TRACE(piece);
        sha.reset();
        // std::min clips the last piece: 65536 splits the data into 65536 and 34467 bytes, and
        // 200'000 passes it in one call.
        for (std::size_t at = 0; at < data.size(); at += piece)
            sha.update(data.data() + at, std::min(piece, data.size() - at));
        EXPECT_EQ(sha.hex(), expected);
    }
}

TEST(BackgroundSha256, ResumesFromAPartialFileAndForgetsOnReset) {
    TempDir dir;
    const std::string data = bytes(50'000);
    const std::string expected = sha256_file(dir.write("whole", data).string());
    const auto head = dir.write("head.part", data.substr(0, 12'345));

    BackgroundSha256 sha(4096, 2);
    sha.update("stale bytes", 11);
    sha.reset();
    sha.update_from_file(head, 1000);
    // The file's 12'345 bytes are three blocks of 4096 and 57 more, so this continues in
    // mid-block.
    sha.update(data.data() + 12'345, data.size() - 12'345);
    EXPECT_EQ(sha.hex(), expected);
}
