/*
 * Converts text between UTF-8 and UTF-16. Each direction calls the Windows API twice: once to
 * measure, then to fill a string of that size.
 */
#ifdef _WIN32

#include <windows.h>

#include "corvath/platform/wide.h"

namespace corvath::platform {

std::wstring widen(std::string_view utf8) {
    // The API rejects a length of 0, so empty input returns here.
    if (utf8.empty()) return {};
    const int len = static_cast<int>(utf8.size());
    // The explicit length keeps a terminator out of the count: "é" is 2 bytes and gives n = 1.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), len, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), len, out.data(), n);
    return out;
}

std::string narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int len = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), len, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), len, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace corvath::platform

#endif  // _WIN32
