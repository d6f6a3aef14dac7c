// Paths inside the program are UTF-8 text; the file system wants its own form
// (UTF-16 on Windows), which only char8_t text converts to and from reliably.
// These two are the only crossing between the forms.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvath::core {

// The path that UTF-8 text names.
inline std::filesystem::path utf8_path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A path as UTF-8 text.
inline std::string path_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace corvath::core
