#include "audit.h"

#include <algorithm>
#include <chrono>

#include "audit_archive.h"
#include "audit_files.h"
#include "audit_manifest.h"

namespace corvath::tools {

namespace {

int audit(const AuditOptions& options, std::FILE* out) {
    const auto start = std::chrono::steady_clock::now();
    AuditProblems problems, warnings;
    const std::vector<core::ListedFile> files = audit_manifest(options, problems, warnings);
    AuditProblems file_problems =
        audit_files(options.base_url, files, options.deep, options.on_progress);
    problems.insert(problems.end(), file_problems.begin(), file_problems.end());
    std::sort(problems.begin(), problems.end());
    // The archive's lines go after the manifest's, before the files'.
    if (!options.zip_url.empty()) {
        const AuditProblems archive = audit_archive(options.zip_url, options.keys, options.deep);
        const auto files_start = std::find_if(problems.begin(), problems.end(),
                                              [](const AuditProblem& p) { return !p.key.empty(); });
        problems.insert(files_start, archive.begin(), archive.end());
    }

    std::uint64_t bytes = 0;
    for (const auto& file : files) bytes += file.size;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    for (const auto& problem : problems) std::fprintf(out, "%s\n", problem.line.c_str());
    for (const auto& warning : warnings) std::fprintf(out, "%s\n", warning.line.c_str());
    std::string warned;
    if (!warnings.empty())
        warned =
            std::to_string(warnings.size()) + (warnings.size() == 1 ? " warning, " : " warnings, ");
    // Whether the archive was looked at, so that a summary of a run left
    // without it (--no-archive) is not read as covering it.
    const char* archive = options.zip_url.empty() ? "" : " and the archive";
    std::fprintf(out, "audit: %zu file%s%s checked, %zu problem%s, %s%llu bytes, %.2f s\n",
                 files.size(), files.size() == 1 ? "" : "s", archive, problems.size(),
                 problems.size() == 1 ? "" : "s", warned.c_str(),
                 static_cast<unsigned long long>(bytes), took.count());
    std::fflush(out);
    return problems.empty() ? 0 : 1;
}

}  // namespace

int run_audit(const AuditOptions& options, std::FILE* out) {
    try {
        return audit(options, out);
    } catch (const std::exception& e) {
        // libcurl itself failing, or memory running out: no report to give.
        std::fprintf(stderr, "corvath-update: the audit failed: %s\n", e.what());
        return 1;
    }
}

}  // namespace corvath::tools
