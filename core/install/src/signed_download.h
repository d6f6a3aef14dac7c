// The full-client archive held to its signed statement (size and SHA-256).
// The digest is taken while the bytes arrive, so the archive is read back
// from disk for it only when a download continues a partial file that an
// earlier run left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "corvath/core/base/sha256_stream.h"
#include "corvath/core/sign/archive_statement.h"

namespace corvath::core {

// The archive is not the one its statement describes. Never retried: the
// download is deleted, since none of its bytes can be trusted.
class ArchiveMismatch : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The archive's statement could not be fetched, or is not one signed by a
// listed key. Nothing is downloaded then.
class SignatureInvalid : public std::runtime_error {
public:
    SignatureInvalid();
    // The statement could not be fetched, for the reason `why`.
    explicit SignatureInvalid(const std::string& why);
};

namespace detail {

class SignedDownload {
public:
    explicit SignedDownload(sign::ArchiveStatement statement);

    const sign::ArchiveStatement& statement() const { return statement_; }

    // Before bytes are appended to a partial file of `have` bytes: the digest
    // then covers exactly those, read from the file unless it already does.
    void resume(const std::filesystem::path& partial, std::uint64_t have);
    // Before the archive is written again from its first byte.
    void restart();
    // An answer announcing the archive's full length (0: unknown); a length
    // other than the statement's throws ArchiveMismatch.
    void expect_length(std::uint64_t full) const;
    // The next bytes of the archive, before they are written; bytes past the
    // statement's size throw ArchiveMismatch, so a body without end cannot
    // fill the disk.
    void add(const char* data, std::size_t n);
    // The complete download in `file`; throws ArchiveMismatch when its size
    // or digest differ from the statement.
    void check(const std::filesystem::path& file);

private:
    sign::ArchiveStatement statement_;
    Sha256Stream sha_;
    std::uint64_t fed_ = 0;  // bytes the digest covers
};

// A whole archive already on disk against `statement`; the size is compared
// first, so a file of another size is not read. Throws ArchiveMismatch.
void check_archive_file(const sign::ArchiveStatement& statement, const std::filesystem::path& file);

}  // namespace detail

}  // namespace corvath::core
