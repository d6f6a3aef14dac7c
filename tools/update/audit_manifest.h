// The audit's first step: the manifest fetched as the update worker fetches
// it, its signature, channel, serial and expiry checked when there are keys,
// its list of files read.
#pragma once

#include <string>
#include <vector>

#include "audit.h"
#include "audit_problem.h"
#include "corvath/core/update/patch_listing.h"

namespace corvath::tools {

// The listed files, or none when the manifest cannot be had or read; what
// is wrong goes to `problems`, what will soon be to `warnings`. A bad
// signature is a problem, but the files are still listed so that they can be
// checked too; so is a manifest that the launchers `options` describes would
// refuse.
std::vector<core::ListedFile> audit_manifest(const AuditOptions& options, AuditProblems& problems,
                                             AuditProblems& warnings);

}  // namespace corvath::tools
