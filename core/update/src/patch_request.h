// A GET to the patch server as the update worker sends it.
#pragma once

#include <string>

#include "corvath/core/base/constants.h"
#include "corvath/core/update/worker.h"
#include "corvath/net/http.h"

namespace corvath::core::detail {

inline net::Request patch_request(const std::string& url, const WorkerTuning& tuning) {
    net::Request req;
    req.url = url;
    req.headers = UA;  // a copy: the shared set itself never changes
    req.connect_timeout = tuning.connect_timeout;
    req.wait_timeout = tuning.wait_timeout;
    req.chunk = CHUNK;
    req.rate_limit = tuning.rate_limit;
    return req;
}

// The manifest or its signature: small, so bounded as a whole as well.
inline net::Request manifest_request(const std::string& url, const WorkerTuning& tuning) {
    net::Request req = patch_request(url, tuning);
    req.total_timeout = tuning.manifest_deadline;
    req.rate_limit.reset();  // a few kilobytes, bounded as a whole: never held back
    return req;
}

}  // namespace corvath::core::detail
