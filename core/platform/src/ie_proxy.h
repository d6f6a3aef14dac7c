// The raw Internet Options proxy strings, read by the Windows layer.
#pragma once

#include <optional>
#include <string>

#include "corvath/platform/proxy.h"

namespace corvath::platform::detail {

struct IeProxy {
    std::string proxy_list;  // lpszProxy
    std::string bypass;      // lpszProxyBypass
};

// The current user's manual proxy, or nothing when none is set or the
// settings cannot be read (always nothing elsewhere than on Windows).
std::optional<IeProxy> read_ie_proxy();

// system_proxy's decision once the settings are read: the environment's
// proxy variables win, then the settings' entry for `scheme`.
std::optional<CurlProxy> choose_proxy(const std::string& scheme, const std::optional<IeProxy>& ie);

}  // namespace corvath::platform::detail
