/*
 * Computes a SHA-256 digest piece by piece, from memory or from a file, over one OpenSSL context
 * that the object owns. The constructor readies the context, the update calls add bytes in order,
 * and hex finishes the digest. After hex, reset must come before any further update.
 */
#include "corvath/core/base/sha256_stream.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "corvath/core/base/utf8_path.h"
#include "corvath/platform/open_file.h"

namespace corvath::core {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

void Sha256Stream::Free::operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }

Sha256Stream::Sha256Stream() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_) throw std::bad_alloc();
    reset();
}

void Sha256Stream::reset() {
    if (EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 unavailable");
}

void Sha256Stream::update(const char* data, std::size_t n) {
    if (n > 0) EVP_DigestUpdate(ctx_.get(), data, n);
}

// Adds to whatever was hashed before, since it doesn't reset. On a read error the pieces already
// read stay in the digest.
void Sha256Stream::update_from_file(const std::filesystem::path& path, std::size_t piece) {
    std::unique_ptr<std::FILE, FileCloser> file(platform::open_file(path, "rb"));
    if (!file) throw std::system_error(errno, std::generic_category(), path_utf8(path));
    // An empty buffer would never give a short read, so the loop would not end.
    std::vector<char> buf(piece == 0 ? 1 : piece);
    for (;;) {
        std::size_t got = std::fread(buf.data(), 1, buf.size(), file.get());
        update(buf.data(), got);
        // A short read means the end or an error, and only ferror tells which. A file of exactly
        // two pieces takes a third read of 0 bytes.
        if (got < buf.size()) {
            if (std::ferror(file.get()))
                throw std::system_error(EIO, std::generic_category(), path_utf8(path));
            return;
        }
    }
}

std::string Sha256Stream::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    // Finishing resets nothing we rely on: callers take the digest once.
    EVP_DigestFinal_ex(ctx_.get(), digest, &len);
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        // High half first: byte 0xa7 becomes "a7".
        out.push_back(digits[digest[i] >> 4]);
        out.push_back(digits[digest[i] & 0x0f]);
    }
    return out;
}

}  // namespace corvath::core
