// One thing wrong with a published patch, as the audit reports it.
#pragma once

#include <string>
#include <tuple>
#include <vector>

namespace corvath::tools {

struct AuditProblem {
    // The listed file it concerns; empty for the manifest and its signature,
    // which are reported first.
    std::string key;
    std::string line;  // the report line, without its end

    bool operator<(const AuditProblem& o) const {
        return std::tie(key, line) < std::tie(o.key, o.line);
    }
};

using AuditProblems = std::vector<AuditProblem>;

}  // namespace corvath::tools
