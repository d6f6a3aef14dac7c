// The connectivity check of the registration interface, behind the
// "--testapi" switch. The program always probes the endpoints fixed at build
// time; the check itself takes them as an argument so that tests can point
// it at their own servers.
#pragma once

#include <ostream>
#include <string>

namespace corvath::launcher {

struct ApiEndpoints {
    std::string https;
    std::string http;
    // One more trusted authority for HTTPS beside the system's roots, or
    // empty.
    std::string ca_file;
};

// API_HTTPS, API_HTTP and the build's extra authority.
ApiEndpoints builtin_api_endpoints();

// POSTs the probe request to the HTTPS endpoint, and only when no answer
// came from it, to the plain one; prints one line per endpoint tried to
// `out`, then a closing line when neither answered.
void probe_api(const ApiEndpoints& endpoints, std::ostream& out);

}  // namespace corvath::launcher
