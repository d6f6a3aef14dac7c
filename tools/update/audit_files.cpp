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
            if (!deep) progress.bytes_done += file.size;
            report();
        };
        batch.add(std::move(item));
        if (file.delta) {
            auto delta = std::make_shared<DeltaCheck>(file);
            net::Batch::Item table;
            table.request = delta->request(base_url);
            table.on_head = [delta](const net::Response& r) { delta->on_head(r); };
            table.on_body = [delta](const char* data, std::size_t n) { delta->on_body(data, n); };
            table.on_done = [delta, &problems](const net::Response&, std::exception_ptr failure) {
                delta->finish(failure, problems);
            };
            batch.add(std::move(table));
        }
    }
    batch.run();
    return problems;
}

}  // namespace corvath::tools
