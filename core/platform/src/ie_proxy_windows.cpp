#ifdef _WIN32

#include <windows.h>
// after windows.h
#include <winhttp.h>

#include "corvath/platform/wide.h"
#include "ie_proxy.h"

namespace corvath::platform::detail {

namespace {

// WinHTTP hands out strings the caller must free with GlobalFree.
std::string take(LPWSTR s) {
    if (s == nullptr) return {};
    std::string out = narrow(s);
    GlobalFree(s);
    return out;
}

}  // namespace

std::optional<IeProxy> read_ie_proxy() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
    take(config.lpszAutoConfigUrl);
    IeProxy out{take(config.lpszProxy), take(config.lpszProxyBypass)};
    if (out.proxy_list.empty()) return std::nullopt;
    return out;
}

}  // namespace corvath::platform::detail

#endif  // _WIN32
