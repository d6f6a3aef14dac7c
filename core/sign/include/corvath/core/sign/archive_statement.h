// The signed statement published beside the full-client archive
// ("<archive URL>.sig"): the archive's size and SHA-256, so an install can
// tell the archive the operator built from any other before unpacking it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "corvath/core/sign/signature.h"

namespace corvath::core::sign {

struct ArchiveStatement {
    std::uint64_t size = 0;
    std::string sha256;  // lower-case hex
};

// The statement file is not signed by a listed key, or not a statement.
class StatementError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file's text: a JSON object with "size", "sha256" and "signature".
std::string signed_statement(const ArchiveStatement& statement, const SigningKey& key);

// Parses the file and checks its signature against `keys`; throws
// StatementError when it fails in any way.
ArchiveStatement verified_statement(std::string_view file, const PublicKeys& keys);

// The exact bytes that are signed. The prefix keeps a statement's signature
// from ever passing for a manifest's, and the other way round.
std::string statement_message(const ArchiveStatement& statement);

}  // namespace corvath::core::sign
