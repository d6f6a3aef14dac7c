/*
 * Clears memory through OPENSSL_cleanse, whose writes the compiler does not drop.
 */
#include "corvath/register_api/secret.h"

#include <openssl/crypto.h>

namespace corvath::register_api {

void wipe(char* data, std::size_t n) noexcept { OPENSSL_cleanse(data, n); }

}  // namespace corvath::register_api
