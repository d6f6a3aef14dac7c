/*
 * Hashes an archive while reporting progress, then signs the resulting size and digest and puts
 * the statement beside the archive.
 */
#include "sign_archive.h"

#include "file_digest.h"
#include "write_file.h"

namespace corvath::tools {

namespace fs = std::filesystem;

core::sign::ArchiveStatement sign_archive(
    const fs::path& zip, const core::sign::SigningKey& key,
    const std::function<void(std::uint64_t, std::uint64_t)>& read) {
    const std::uint64_t size = fs::file_size(zip);
    std::uint64_t done = 0;
    if (read) read(done, size);
    const FileDigest digest = digest_file(zip, [&](std::uint64_t n) {
        done += n;
        if (read) read(done, size);
    });
    // The signed size is the one digest_file returned with the hash; `size` above only feeds the
    // progress calls.
    const core::sign::ArchiveStatement statement{digest.size, digest.sha256};
    fs::path sig = zip;
    sig += ".sig";
    write_by_rename(sig, core::sign::signed_statement(statement, key));
    return statement;
}

}  // namespace corvath::tools
