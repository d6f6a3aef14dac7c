#ifndef _WIN32

#include "ie_proxy.h"

namespace corvath::platform::detail {

// Elsewhere the proxy variables of the environment are the system setting,
// and libcurl reads them itself.
std::optional<IeProxy> read_ie_proxy() { return std::nullopt; }

}  // namespace corvath::platform::detail

#endif  // !_WIN32
