// Ed25519 signatures over what the patch server publishes. The operator signs
// with a private key kept off the server; launchers carry the public keys
// (base64 of the 32 raw bytes) from the build and refuse what none of them
// signed. Several keys may be listed at once so a key can be rotated.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvath::core::sign {

// A key file or a listed key that cannot be used.
class KeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Base64 public keys, each checked to decode to 32 bytes.
using PublicKeys = std::vector<std::string>;

// Splits a comma-separated list, ignoring white space and empty items.
// Throws KeyError naming the first item that is not a base64 Ed25519 key.
PublicKeys parse_public_keys(std::string_view list);

// The keys built in (the CORVATH_MANIFEST_KEYS setting); empty in a build
// that checks no signatures.
const PublicKeys& built_in_keys();

// A private key, loaded from its PEM file.
class SigningKey {
public:
    // Makes a new key and writes it to `pem` readable by its owner only. An
    // existing file is never replaced: KeyError instead.
    static SigningKey generate(const std::filesystem::path& pem);
    // Throws KeyError when the file is missing or holds no Ed25519 key.
    static SigningKey load(const std::filesystem::path& pem);

    ~SigningKey();
    SigningKey(SigningKey&&) noexcept;
    SigningKey& operator=(SigningKey&&) noexcept;

    // Base64 of the 32-byte public key, as the build setting lists it.
    std::string public_key() const;
    // Base64 signature of exactly these bytes.
    std::string sign(std::string_view message) const;

private:
    struct Impl;
    explicit SigningKey(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// True when `signature` (base64; white space around it is ignored) is a valid
// signature of exactly `message` by one of `keys`. Malformed input is simply
// not valid.
bool verify(std::string_view message, std::string_view signature, const PublicKeys& keys);

}  // namespace corvath::core::sign
