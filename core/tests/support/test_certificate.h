// A self-signed TLS certificate made on the spot for a test server; clients
// trust it by loading the certificate file as an extra authority.
#pragma once

#include <filesystem>
#include <string>

namespace corvath::testing {

struct CertificateFiles {
    std::filesystem::path cert_pem;
    std::filesystem::path key_pem;
};

// `names` lists the subject alternative names ("IP:127.0.0.1,DNS:localhost").
// An expired certificate was valid only until yesterday.
CertificateFiles make_self_signed(const std::filesystem::path& dir, const std::string& names,
                                  bool expired);

}  // namespace corvath::testing
