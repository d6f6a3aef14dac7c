/*
 * Feeds a file piece by piece into an OpenSSL digest and returns the SHA-256 as lower-case hex, so
 * memory use depends on the buffer size and not on the file's. Failures to open or read are thrown
 * as std::system_error with the path.
 */
#include "corvath/core/hash.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace corvath::core {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

FilePtr open_for_reading(const std::string& path) {
#ifdef _WIN32
    // The path is UTF-8; it is widened because Windows may read a narrow one in the ANSI code
    // page.
    std::FILE* f = _wfopen(std::filesystem::u8path(path).c_str(), L"rb");
#else
    std::FILE* f = std::fopen(path.c_str(), "rb");
#endif
    if (!f) throw std::system_error(errno, std::generic_category(), path);
    return FilePtr(f);
}

std::string to_hex(const unsigned char* data, unsigned len) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned i = 0; i < len; ++i) {
        // High half first: 0xa5 gives "a", then "5".
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0x0f]);
    }
    return out;
}

}  // namespace

std::string sha256_file(const std::string& path, std::size_t buf) {
    // A zero-sized buffer would never produce a short read, so the loop below would not end.
    if (buf == 0) buf = CHUNK;
    FilePtr file = open_for_reading(path);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 unavailable");

    std::vector<unsigned char> piece(buf);
    for (;;) {
        std::size_t got = std::fread(piece.data(), 1, piece.size(), file.get());
        if (got > 0) EVP_DigestUpdate(ctx.get(), piece.data(), got);
        // A short read means end of file or an error, and ferror tells which. A 10-byte file with
        // a 5-byte buffer takes three reads: 5, 5 and 0.
        if (got < piece.size()) {
            if (std::ferror(file.get())) throw std::system_error(EIO, std::generic_category(), path);
            break;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &len);
    return to_hex(digest, len);
}

}  // namespace corvath::core
