#include <filesystem>
#include <string>

#include "corvath/core/base/paths.h"
#include "corvath/core/base/utf8_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace corvath::core {

namespace fs = std::filesystem;

std::string app_dir() {
#ifdef _WIN32
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    fs::path exe(buf);
#else
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) exe = fs::current_path() / "corvath";
#endif
    return path_utf8(exe.parent_path());
}

}  // namespace corvath::core
