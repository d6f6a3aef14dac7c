// SHA-256 over bytes that arrive piece by piece.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

// OpenSSL's EVP_MD_CTX, opaque here: OpenSSL stays a private dependency of
// the library, and users of this header need not find its headers.
struct evp_md_ctx_st;

namespace corvath::core {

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
        void operator()(evp_md_ctx_st* c) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> ctx_;
};

}  // namespace corvath::core
