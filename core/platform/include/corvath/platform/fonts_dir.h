// The Windows fonts folder, where Microsoft YaHei and SimHei live.
#pragma once

#include <filesystem>

namespace corvath::platform {

// WINDIR (read as UTF-8), else "C:\Windows", joined with "Fonts".
std::filesystem::path windows_fonts_dir();

}  // namespace corvath::platform
