/*
 * Compares sha256_file with the published digests of empty input and of "abc", and expects an
 * exception, not an empty digest, for a path with no file.
 */
#include <gtest/gtest.h>

#include <system_error>

#include "corvath/core/base/hash.h"
#include "temp_dir.h"

using corvath::core::sha256_file;
using corvath::testing::TempDir;

TEST(Sha256File, DigestDoesNotDependOnPieceSize) {
    TempDir dir;
    auto empty = dir.write("empty", "");
    auto abc = dir.write("abc", "abc");
    EXPECT_EQ(sha256_file(empty.string()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string abc_digest =
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // The file has three bytes: size 2 leaves a short last piece, 3 fits exactly.
    for (std::size_t buf : {1, 2, 3, 4, 1 << 20})
        EXPECT_EQ(sha256_file(abc.string(), buf), abc_digest);
}

TEST(Sha256File, MissingFileThrowsSystemError) {
    TempDir dir;
    EXPECT_THROW(sha256_file((dir.path() / "nope").string()), std::system_error);
}
