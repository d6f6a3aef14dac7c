// Salted, deliberately slow password hashes (scrypt) for the demo accounts.
#pragma once

#include <string>
#include <string_view>

namespace corvath::register_server {

// "scrypt$LOG2N$R$P$SALT$KEY", salt and key in hexadecimal; a fresh random
// salt every time. Throws std::runtime_error when OpenSSL fails.
std::string hash_password(std::string_view password);

// True when `password` gives `stored` again; false for a malformed `stored`.
bool verify_password(std::string_view password, const std::string& stored);

}  // namespace corvath::register_server
