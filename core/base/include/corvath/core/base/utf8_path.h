// Paths inside the engine are UTF-8 text; the file system wants its own form
// (UTF-16 on Windows), which only a char8_t source converts to reliably.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvath::core::detail {

inline std::filesystem::path utf8_path(std::string_view s) {
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

}  // namespace corvath::core::detail
