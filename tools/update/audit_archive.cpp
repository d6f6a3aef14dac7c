/*
 * Checks the full-client archive by requesting it much as an install does. With keys, the signed
 * statement is fetched and verified first, because the size and digest it gives are what the
 * archive is then compared with. A single transfer feeds its head, body and end to a FileCheck,
 * which adds its findings to the same list as the statement's.
 */
#include "audit_archive.h"

#include <memory>

#include "corvath/core/install/cold_install.h"
#include "corvath/net/batch.h"
#include "file_check.h"
#include "patch_get.h"

namespace corvath::tools {

namespace {

// As the install allows.
constexpr std::size_t STATEMENT_LIMIT = 64u << 10;

// The statement, as the archive's expected size and digest; none when it
// cannot be had or verified, which goes to `problems`.
std::optional<core::sign::ArchiveStatement> fetch_statement(const std::string& zip_url,
                                                            const core::sign::PublicKeys& keys,
                                                            AuditProblems& problems) {
    const std::string url = zip_url + ".sig";
    std::string file;
    try {
        net::Request req = core::archive_request(url, {});
        // The statement is small, so it gets a deadline for the whole transfer; the archive's own
        // request below sets none here.
        req.total_timeout = core::MANIFEST_DEADLINE;
        file = net::fetch_string(req, STATEMENT_LIMIT);
    } catch (const net::Error& e) {
        problems.push_back({"", "missing archive statement " + url + " (" + failure_text(e) +
                                    "): a new install fails"});
        return std::nullopt;
    }
    try {
        return core::sign::verified_statement(file, keys);
    } catch (const core::sign::StatementError& e) {
        problems.push_back({"", "bad archive statement " + url + ": " + e.what()});
        return std::nullopt;
    }
}

}  // namespace

AuditProblems audit_archive(const std::string& zip_url, const core::sign::PublicKeys& keys,
                            bool deep) {
    AuditProblems problems;
    // Without keys an install asks for no statement: only the archive
    // itself is looked at.
    core::ListedFile archive{"archive " + zip_url, "", 0};
    if (!keys.empty()) {
        const auto statement = fetch_statement(zip_url, keys, problems);
        // A statement that failed is already in `problems`; the archive is still requested, so one
        // run can report on both.
        if (statement) {
            archive.sha256 = statement->sha256;
            archive.size = statement->size;
        }
    }
    FileCheck check(archive, deep, "statement");
    net::Batch batch(1);
    net::Batch::Item item;
    item.request = core::archive_request(zip_url, {});
    // Both forms ask for a range, so range support is tested either way: "bytes=0-0" is the first
    // byte alone, "bytes=0-" the whole archive for its digest.
    item.request.headers["Range"] = deep ? "bytes=0-" : "bytes=0-0";
    item.request.chunk = AUDIT_CHUNK;
    // The callbacks refer to locals of this function, which is sound because the batch is also run
    // here.
    item.on_head = [&check](const net::Response& r) { check.on_head(r); };
    item.on_body = [&check](const char* data, std::size_t n) { check.on_body(data, n); };
    item.on_done = [&check, &problems](const net::Response&, std::exception_ptr failure) {
        check.finish(failure, problems);
    };
    batch.add(std::move(item));
    batch.run();
    return problems;
}

}  // namespace corvath::tools
