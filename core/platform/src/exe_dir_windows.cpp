#ifdef _WIN32

#include <windows.h>

#include <filesystem>

#include "corvath/platform/exe_dir.h"
#include "corvath/platform/wide.h"

namespace corvath::platform {

std::string executable_path() {
    // GetModuleFileNameW truncates silently when the buffer is short; a
    // result that fills it is retried with twice the room.
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    return narrow(buf);
}

std::string executable_dir() {
    return narrow(std::filesystem::path(widen(executable_path())).parent_path().native());
}

}  // namespace corvath::platform

#endif  // _WIN32
