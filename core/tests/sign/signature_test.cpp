/*
 * Tests that an Ed25519 signature passes verify() only for the exact message and only with its
 * signer's public key in the list. The fixture writes two key pairs into a temporary folder but
 * lists just the first, so the second plays a genuine signer that is not accepted. The other tests
 * cover the list of public keys, the key file and the signed archive statement built on the same
 * keys.
 */
#include <gtest/gtest.h>

#include "corvath/core/sign/archive_statement.h"
#include "corvath/core/sign/signature.h"
#include "temp_dir.h"

namespace corvath::core::sign {
namespace {

using corvath::testing::TempDir;

const std::string MANIFEST = R"({"serial":7,"files":{"element/a.pak":{"sha256":"00","size":1}}})";

class Signature : public ::testing::Test {
protected:
    // The order of these members matters: the folder must exist before the keys are written into
    // it, and `keys` is made from `key`.
    TempDir dir;
    SigningKey key = SigningKey::generate(dir.path() / "release.pem");
    SigningKey other = SigningKey::generate(dir.path() / "other.pem");
    PublicKeys keys{key.public_key()};
};

TEST_F(Signature, RoundTripsThroughTheKeyFile) {
    const SigningKey loaded = SigningKey::load(dir.path() / "release.pem");
    EXPECT_EQ(loaded.public_key(), key.public_key());
    EXPECT_TRUE(verify(MANIFEST, loaded.sign(MANIFEST), keys));
    // As served: the signature file ends in a newline.
    EXPECT_TRUE(verify(MANIFEST, key.sign(MANIFEST) + "\r\n", keys));
}

TEST_F(Signature, RefusesEveryOneByteChangeOfTheMessage) {
    const std::string sig = key.sign(MANIFEST);
    for (std::size_t i = 0; i < MANIFEST.size(); ++i) {
        std::string changed = MANIFEST;
        // Flipping the lowest bit gives a different byte whatever it was: '7' (0x37) becomes '6'
        // (0x36).
        changed[i] ^= 0x01;
        EXPECT_FALSE(verify(changed, sig, keys)) << "byte " << i;
    }
    EXPECT_FALSE(verify(MANIFEST + " ", sig, keys));
}

TEST_F(Signature, RefusesAnotherKeysSignatureAndMalformedOnes) {
    const std::string good = key.sign(MANIFEST);
    std::string flipped = good;
    // One base64 letter is swapped for another, so the text still decodes to the same length and
    // only the signature check can refuse it.
    flipped[5] = flipped[5] == 'A' ? 'B' : 'A';
    // Malformed text must make verify() return false; an exception would fail the test just as a
    // true would.
    for (const std::string& sig :
         {other.sign(MANIFEST), flipped, std::string(), std::string("not base64!"),
          good.substr(0, good.size() - 4), good + "AAAA", std::string(good.size(), '=')})
        EXPECT_FALSE(verify(MANIFEST, sig, keys)) << sig;
    // With no keys listed, even a good signature is refused.
    EXPECT_FALSE(verify(MANIFEST, good, {}));
}

TEST_F(Signature, AcceptsAnyListedKeySoAKeyCanBeRotated) {
    // Blanks around a key and the empty item between the two commas are skipped, so two keys
    // remain.
    const PublicKeys both = parse_public_keys(" " + other.public_key() + " ,, " + key.public_key());
    ASSERT_EQ(both.size(), 2u);
    EXPECT_TRUE(verify(MANIFEST, key.sign(MANIFEST), both));
    EXPECT_TRUE(verify(MANIFEST, other.sign(MANIFEST), both));
}

TEST(PublicKeyList, RefusesItemsThatAreNoKeys) {
    EXPECT_TRUE(parse_public_keys("").empty());
    EXPECT_TRUE(parse_public_keys(" , ").empty());
    // 31 and 33 bytes, a stray character, an unpadded key.
    for (const char* list : {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==",
                             "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==",
                             "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA*=",
                             "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})
        EXPECT_THROW(parse_public_keys(list), KeyError) << list;
}

TEST(KeyFile, IsNeverOverwrittenAndMustHoldAnEd25519Key) {
    TempDir dir;
    const auto pem = dir.write("release.pem", "keep me");
    // The refusal must come before the file is emptied, or the text read back below would be lost.
    EXPECT_THROW(SigningKey::generate(pem), KeyError);
    EXPECT_EQ(corvath::testing::read_file(pem), "keep me");
    EXPECT_THROW(SigningKey::load(pem), KeyError);
    EXPECT_THROW(SigningKey::load(dir.path() / "absent.pem"), KeyError);
}

TEST_F(Signature, ArchiveStatementVerifiesOnlyAsSigned) {
    // 64 characters is the length of a SHA-256 in hex.
    const ArchiveStatement made{123456789, std::string(64, 'a')};
    const std::string file = signed_statement(made, key);
    const ArchiveStatement read = verified_statement(file, keys);
    EXPECT_EQ(read.size, made.size);
    EXPECT_EQ(read.sha256, made.sha256);

    std::string bigger = file;
    // Nine digits replace nine digits, so only the value changes and the signature has to catch
    // it.
    bigger.replace(bigger.find("123456789"), 9, "123456780");
    EXPECT_THROW(verified_statement(bigger, keys), StatementError);
    EXPECT_THROW(verified_statement(signed_statement(made, other), keys), StatementError);
    // Input that holds no statement gives the same exception type as a bad signature, so a caller
    // needs one handler for both.
    EXPECT_THROW(verified_statement("{}", keys), StatementError);
    EXPECT_THROW(verified_statement("<html>404</html>", keys), StatementError);
    // A manifest signature does not pass for a statement.
    const std::string message = statement_message(made);
    EXPECT_TRUE(verify(message, key.sign(message), keys));
    EXPECT_FALSE(verify(MANIFEST, key.sign(message), keys));
}

}  // namespace
}  // namespace corvath::core::sign
