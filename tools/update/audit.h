// corvath-update --audit: checks a published patch the way players will
// fetch it. The manifest must parse and, with keys, carry a valid signature,
// name the launchers' channel, carry at least their minimum serial and not
// have expired (one that expires within AUDIT_EXPIRY_NOTICE is a warning);
// every listed file must be served with its size and with byte ranges, and
// with `deep` also with its digest. Every block table and every patch the
// manifest names must be served with its size and digest. The full-client
// archive must be served with byte ranges and, with keys, its signed
// statement beside it, whose size (and with `deep` digest) it must have.
// Problems go to standard output one line each, the manifest's first, then
// the archive's, then the files' in the order of their keys; then the
// warnings, then one summary line.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "corvath/core/sign/signature.h"

namespace corvath::tools {

// A manifest that expires sooner than this is reported with a warning: time
// to publish it again, with a new serial.
inline constexpr std::chrono::hours AUDIT_EXPIRY_NOTICE{3 * 24};

// How far an audit has come. Bytes are those of the listed sizes: of the
// files checked so far, or with `deep` as their bodies arrive.
struct AuditProgress {
    std::uint64_t files_done = 0;
    std::uint64_t files_total = 0;
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
};

using AuditProgressHook = std::function<void(const AuditProgress&)>;

struct AuditOptions {
    std::string base_url;  // without a trailing "/"
    // Keys one of which must have signed the manifest; none: no signature
    // is fetched.
    core::sign::PublicKeys keys;
    // With keys: the channel the launchers take (empty: none), and the
    // lowest serial they take (CORVATH_MANIFEST_MIN_SERIAL).
    std::string channel;
    std::uint64_t min_serial = 0;
    // The full-client archive a new install downloads; empty: not checked.
    std::string zip_url;
    // Fetch every file (and the archive) whole and compare its digest as well.
    bool deep = false;
    // Called on the auditing thread after each file and, with `deep`, as
    // bodies arrive; for a progress display. May be empty.
    AuditProgressHook on_progress;
};

// Runs the audit and writes its report to `out`: 0 when it found no problem,
// 1 when it found any. Warnings alone leave it at 0.
int run_audit(const AuditOptions& options, std::FILE* out);

}  // namespace corvath::tools
