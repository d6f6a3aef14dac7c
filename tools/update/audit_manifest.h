// The audit's first step: the manifest fetched as the update worker fetches
// it, its signature, channel and expiry checked when there are keys, its
// list of files read.
#pragma once

#include <string>
#include <vector>

#include "audit_problem.h"
#include "corvath/core/sign/signature.h"
#include "corvath/core/update/patch_listing.h"

namespace corvath::tools {

// The listed files, or none when the manifest cannot be had or read; what
// is wrong goes to `problems`. A bad signature is a problem, but the files
// are still listed so that they can be checked too; so is a manifest that
// launchers of `channel` would refuse.
std::vector<core::ListedFile> audit_manifest(const std::string& base_url,
                                             const core::sign::PublicKeys& keys,
                                             const std::string& channel, AuditProblems& problems);

}  // namespace corvath::tools
