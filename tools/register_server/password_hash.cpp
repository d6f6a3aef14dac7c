/*
 * Makes and checks password hashes that carry their own scrypt parameters and salt. hash_password
 * draws a salt, derives a key and writes all parts as one text. verify_password splits such a
 * text, derives a key again with the stored values and compares the two. Both go through derive,
 * so they share the memory limit.
 */
#include "password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace corvath::register_server {

namespace {

// 32 MiB of memory and some tens of milliseconds per hash.
constexpr int LOG2_N = 15;
constexpr std::uint64_t R = 8;
constexpr std::uint64_t P = 1;
constexpr std::size_t SALT_BYTES = 16;
constexpr std::size_t KEY_BYTES = 32;
// scrypt needs about 128 * N * r bytes, here 128 * 32768 * 8 = 32 MiB and a little more. OpenSSL
// refuses parameters that exceed this limit, so raising LOG2_N or R may mean raising it too.
constexpr std::uint64_t MAX_MEMORY = 64u << 20;

using Bytes = std::vector<unsigned char>;

Bytes derive(std::string_view password, const Bytes& salt, int log2_n, std::uint64_t r,
             std::uint64_t p, std::size_t key_bytes) {
    Bytes key(key_bytes);
    if (EVP_PBE_scrypt(password.data(), password.size(), salt.data(), salt.size(),
                       std::uint64_t{1} << log2_n, r, p, MAX_MEMORY, key.data(), key.size()) != 1)
        throw std::runtime_error("scrypt failed");
    return key;
}

std::string to_hex(const Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

bool from_hex(const std::string& text, Bytes& out) {
    // Empty text must be refused: comparing a key of zero bytes would find every password equal.
    if (text.empty() || text.size() % 2) return false;
    auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        // Only lower case is accepted, which is what to_hex writes.
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        // "af" gives 10 * 16 + 15 = 175.
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

}  // namespace

std::string hash_password(std::string_view password) {
    Bytes salt(SALT_BYTES);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        throw std::runtime_error("no random salt");
    const Bytes key = derive(password, salt, LOG2_N, R, P, KEY_BYTES);
    std::ostringstream out;
    // The parameters are stored with the key, so hashes made earlier still verify after the
    // constants above change.
    out << "scrypt$" << LOG2_N << '$' << R << '$' << P << '$' << to_hex(salt) << '$' << to_hex(key);
    return out.str();
}

bool verify_password(std::string_view password, const std::string& stored) {
    std::istringstream in(stored);
    std::string kind, log2_n, r, p, salt_hex, key_hex;
    for (auto* part : {&kind, &log2_n, &r, &p, &salt_hex})
        if (!std::getline(in, *part, '$')) return false;
    // The key is the rest of the line; a further '$' would land in it and be refused by from_hex.
    if (!std::getline(in, key_hex) || kind != "scrypt") return false;
    Bytes salt, key;
    if (!from_hex(salt_hex, salt) || !from_hex(key_hex, key)) return false;
    // Numbers that std::stoi or std::stoull cannot read, and parameters scrypt rejects, throw and
    // count as no match.
    try {
        const Bytes again =
            derive(password, salt, std::stoi(log2_n), std::stoull(r), std::stoull(p), key.size());
        // CRYPTO_memcmp takes the same time wherever the bytes differ. Both keys have key.size()
        // bytes, as derive was asked for that length.
        return CRYPTO_memcmp(again.data(), key.data(), key.size()) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace corvath::register_server
