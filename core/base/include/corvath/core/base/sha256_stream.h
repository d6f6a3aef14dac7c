// SHA-256 over bytes that arrive piece by piece.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace corvath::core::detail {

class Sha256Stream {
public:
    Sha256Stream();
    void reset();
    void update(const char* data, std::size_t n);
    // Feeds the whole file, read in pieces of `piece` bytes.
    void update_from_file(const std::filesystem::path& path, std::size_t piece);
    // Lower-case hexadecimal digest of everything fed so far.
    std::string hex();

private:
    struct Free {
        void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> ctx_;
};

}  // namespace corvath::core::detail
