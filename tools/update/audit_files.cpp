/*
 * Queues one request per listed file, plus one for its block table and for each of its patches,
 * then runs them together over a limited number of connections. Callbacks pass the data to a check
 * object per transfer and gather problems and progress in locals of audit_files(), so nothing may
 * be used after batch.run() has returned.
 */
#include "audit_files.h"

#include <memory>

#include "corvath/net/batch.h"
#include "delta_check.h"
#include "file_check.h"

namespace corvath::tools {

AuditProblems audit_files(const std::string& base_url, const std::vector<core::ListedFile>& files,
                          bool deep, const AuditProgressHook& on_progress) {
    AuditProgress progress;
    progress.files_total = files.size();
    for (const auto& file : files) progress.bytes_total += file.size;
    auto report = [&] {
        if (on_progress) on_progress(progress);
    };

    AuditProblems problems;
    net::Batch batch(AUDIT_CONNECTIONS);
    for (const auto& file : files) {
        // The three callbacks share ownership, as the check has to outlive this pass of the loop:
        // transfers run later, in batch.run().
        auto check = std::make_shared<FileCheck>(file, deep);
        net::Batch::Item item;
        item.request = check->request(base_url);
        item.on_head = [check](const net::Response& r) { check->on_head(r); };
        item.on_body = [check, &progress, &report](const char* data, std::size_t n) {
            const std::size_t counted = check->on_body(data, n);
            if (counted == 0) return;
            progress.bytes_done += counted;
            report();
        };
        item.on_done = [check, &file, deep, &progress, &problems, &report](
                           const net::Response&, std::exception_ptr failure) {
            check->finish(failure, problems);
            ++progress.files_done;
            // With `deep` the bytes were already added as the body arrived; otherwise the listed
            // size is added at once, even if the check failed, so that the total is still reached.
            if (!deep) progress.bytes_done += file.size;
            report();
        };
        batch.add(std::move(item));
        // A file with a block table and two patches makes four requests, but progress counts it as
        // one file.
        std::vector<ServedPiece> pieces;
        if (file.delta) pieces.push_back(delta_piece(file));
        for (const auto& patch : file.patches) pieces.push_back(patch_piece(file, patch));
        for (auto& piece : pieces) {
            auto check = std::make_shared<DeltaCheck>(std::move(piece));
            net::Batch::Item served;
            served.request = check->request(base_url);
            served.on_head = [check](const net::Response& r) { check->on_head(r); };
            served.on_body = [check](const char* data, std::size_t n) { check->on_body(data, n); };
            served.on_done = [check, &problems](const net::Response&, std::exception_ptr failure) {
                check->finish(failure, problems);
            };
            batch.add(std::move(served));
        }
    }
    batch.run();
    return problems;
}

}  // namespace corvath::tools
