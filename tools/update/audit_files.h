// The audit's second step: every listed file asked for at once over a few
// connections to the patch server.
#pragma once

#include <string>
#include <vector>

#include "audit.h"
#include "audit_problem.h"
#include "corvath/core/update/patch_listing.h"

namespace corvath::tools {

// Transfers under way at a time. Enough to hide the round trip to a CDN
// without looking like an attack on it.
inline constexpr std::size_t AUDIT_CONNECTIONS = 16;

// What is wrong with the files, in no particular order.
AuditProblems audit_files(const std::string& base_url, const std::vector<core::ListedFile>& files,
                          bool deep, const AuditProgressHook& on_progress);

}  // namespace corvath::tools
