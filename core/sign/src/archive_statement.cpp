/*
 * Signing and checking both pass the size and digest through statement_message, so the signature
 * covers those rebuilt bytes and not the layout of the JSON around them. Reading tests the shape
 * of the fields first, then the signature, and returns the values only after both.
 */
#include "corvath/core/sign/archive_statement.h"

#include <nlohmann/json.hpp>

namespace corvath::core::sign {

namespace {

bool is_sha256_hex(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

std::string statement_message(const ArchiveStatement& statement) {
    // Signer and checker must agree on every byte here: changing a label or a line break
    // invalidates statements already signed.
    return "corvath-archive-v1\nsize " + std::to_string(statement.size) + "\nsha256 " +
           statement.sha256 + "\n";
}

std::string signed_statement(const ArchiveStatement& statement, const SigningKey& key) {
    nlohmann::ordered_json doc;
    doc["size"] = statement.size;
    doc["sha256"] = statement.sha256;
    doc["signature"] = key.sign(statement_message(statement));
    return doc.dump(2) + "\n";
}

ArchiveStatement verified_statement(std::string_view file, const PublicKeys& keys) {
    // With exceptions off, bad text yields a discarded value, which is not an object.
    const auto doc = nlohmann::json::parse(file, nullptr, false);
    if (!doc.is_object()) throw StatementError("the archive's signature file is not JSON");
    const auto size = doc.find("size");
    const auto sha = doc.find("sha256");
    const auto sig = doc.find("signature");
    // The order matters: each iterator is compared with end() before it is followed, and each type
    // tested before get. A size of -1 or 5.0 is refused as not an unsigned integer.
    if (size == doc.end() || !size->is_number_unsigned() || sha == doc.end() || !sha->is_string() ||
        !is_sha256_hex(sha->get<std::string>()) || sig == doc.end() || !sig->is_string())
        throw StatementError("the archive's signature file lacks its size, digest or signature");
    ArchiveStatement statement{size->get<std::uint64_t>(), sha->get<std::string>()};
    if (!verify(statement_message(statement), sig->get<std::string>(), keys))
        throw StatementError("the archive's signature is invalid");
    return statement;
}

}  // namespace corvath::core::sign
