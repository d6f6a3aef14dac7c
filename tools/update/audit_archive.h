// The audit of the full-client archive that a new install downloads: served,
// with byte ranges (an install resumes), and with keys its signed statement
// ("<archive URL>.sig") served beside it, made by a listed key, and giving
// the size (and with `deep` the digest) of the archive served.
#pragma once

#include <string>

#include "audit_problem.h"
#include "corvath/core/sign/signature.h"

namespace corvath::tools {

// What is wrong with the archive at `zip_url`, asked for as an install asks
// (for the built-in download host). The lines name it "archive URL".
AuditProblems audit_archive(const std::string& zip_url, const core::sign::PublicKeys& keys,
                            bool deep);

}  // namespace corvath::tools
