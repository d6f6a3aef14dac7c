/*
 * Holds an archive to the size and SHA-256 of its statement, either while it downloads or once it
 * lies on disk. The running digest and fed_ move together: resume or restart sets the starting
 * point, add extends both, and check settles the result. Sizes are compared before digests, and a
 * difference in either throws ArchiveMismatch.
 */
#include "signed_download.h"

#include "corvath/core/base/constants.h"
#include "corvath/core/base/hash.h"
#include "corvath/core/base/utf8_path.h"

namespace corvath::core {

namespace fs = std::filesystem;

namespace {

constexpr const char* SIGNATURE_INVALID = "安装包签名无效";
// The bracket opened here, as in the two mismatch texts below, is closed where the message is put
// together.
constexpr const char* NO_STATEMENT = "安装包签名无效(取不到签名文件:";
constexpr const char* SIZE_MISMATCH = "安装包大小与签名不符(应为 ";
constexpr const char* DIGEST_MISMATCH = "安装包与签名不符(期望 SHA-256 ";

// Twelve digits tell two digests apart in a message a player may read out.
constexpr std::size_t DIGEST_SHOWN = 12;

ArchiveMismatch size_mismatch(std::uint64_t expected, const std::string& got) {
    return ArchiveMismatch(SIZE_MISMATCH + std::to_string(expected) + " 字节," + got + ")");
}

ArchiveMismatch size_mismatch(std::uint64_t expected, std::uint64_t got) {
    return size_mismatch(expected, "实为 " + std::to_string(got) + " 字节");
}

void compare_digest(const std::string& expected, const std::string& got) {
    if (got == expected) return;
    throw ArchiveMismatch(DIGEST_MISMATCH + expected.substr(0, DIGEST_SHOWN) + " 实得 " +
                          got.substr(0, DIGEST_SHOWN) + ")");
}

// A file that cannot be measured counts as 0 bytes, so a missing archive ends as a size mismatch
// rather than a filesystem error.
std::uint64_t file_length(const fs::path& file) {
    std::error_code ec;
    const auto n = fs::file_size(file, ec);
    return ec ? 0 : n;
}

}  // namespace

SignatureInvalid::SignatureInvalid() : std::runtime_error(SIGNATURE_INVALID) {}

SignatureInvalid::SignatureInvalid(const std::string& why)
    : std::runtime_error(NO_STATEMENT + why + ")") {}

namespace detail {

SignedDownload::SignedDownload(sign::ArchiveStatement statement)
    : statement_(std::move(statement)) {}

void SignedDownload::resume(const fs::path& partial, std::uint64_t have) {
    // A retry after a broken connection usually stops here, since add already hashed what was
    // written. If 1000 bytes were fed but only 900 reached the disk, the file is hashed afresh.
    if (fed_ == have) return;
    sha_.reset();
    sha_.update_from_file(partial, CHUNK);
    fed_ = have;
}

void SignedDownload::restart() {
    sha_.reset();
    fed_ = 0;
}

void SignedDownload::expect_length(std::uint64_t full) const {
    if (full > 0 && full != statement_.size) throw size_mismatch(statement_.size, full);
}

void SignedDownload::add(const char* data, std::size_t n) {
    // Tested before the digest or fed_ changes: with a size of 1000 and 900 fed, a piece of 200
    // throws and leaves both as they were.
    if (fed_ + n > statement_.size) throw size_mismatch(statement_.size, "服务器发来的更多");
    sha_.update(data, n);
    fed_ += n;
}

void SignedDownload::check(const fs::path& file) {
    const std::uint64_t length = file_length(file);
    if (length != statement_.size) throw size_mismatch(statement_.size, length);
    // Bytes fed and bytes on disk part ways only when a write failed or the
    // file was completed without a body (a refused range at its end).
    if (fed_ != length) {
        sha_.reset();
        sha_.update_from_file(file, CHUNK);
        fed_ = length;
    }
    // hex() is read only here, after the digest is known to cover the whole file.
    compare_digest(statement_.sha256, sha_.hex());
}

void check_archive_file(const sign::ArchiveStatement& statement, const fs::path& file) {
    const std::uint64_t length = file_length(file);
    if (length != statement.size) throw size_mismatch(statement.size, length);
    compare_digest(statement.sha256, sha256_file(path_utf8(file)));
}

}  // namespace detail

}  // namespace corvath::core
