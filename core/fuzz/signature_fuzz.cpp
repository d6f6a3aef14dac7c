// What a patch server can send in place of a signature: the manifest's
// signature text and the archive's statement file. Nothing may crash, base64
// is accepted only in its one canonical form, and no input verifies against
// a key whose private half the fuzzer never sees.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base64.h"
#include "corvath/core/sign/archive_statement.h"
#include "corvath/core/sign/signature.h"

namespace sign = corvath::core::sign;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const sign::PublicKeys keys{"ZygDPTgRhcl4VuZ09jRxqW4vz/afPmvnP2sguNRGuvo="};
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (auto raw = sign::detail::base64_decode(input))
        if (sign::detail::base64_encode(*raw) != input) std::abort();
    if (sign::verify("{\"files\":{}}", input, keys)) std::abort();
    try {
        (void)sign::verified_statement(input, keys);
        std::abort();
    } catch (const sign::StatementError&) {
    }
    return 0;
}
