#ifdef _WIN32

#include <windows.h>

#include "corvath/platform/dpi.h"

namespace corvath::platform {

namespace {

// Both functions are looked up at run time: shcore is missing before
// Windows 8.1, and the program must still start there.
using SetAwarenessFn = HRESULT(WINAPI*)(int);
using SetAwareFn = BOOL(WINAPI*)();

constexpr int PROCESS_SYSTEM_DPI_AWARE_VALUE = 1;

template <typename Fn>
Fn lookup(const wchar_t* dll, const char* name) {
    HMODULE module = LoadLibraryW(dll);
    if (module == nullptr) return nullptr;
    // Kept loaded: the process's awareness lives on in the library.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

DpiCall set_dpi_aware_from(const wchar_t* shcore_dll, const wchar_t* user32_dll) {
    if (auto set_awareness = lookup<SetAwarenessFn>(shcore_dll, "SetProcessDpiAwareness")) {
        // A refusal (awareness already set) is as good as success.
        set_awareness(PROCESS_SYSTEM_DPI_AWARE_VALUE);
        return DpiCall::shcore;
    }
    if (auto set_aware = lookup<SetAwareFn>(user32_dll, "SetProcessDPIAware")) {
        set_aware();
        return DpiCall::user32;
    }
    return DpiCall::none;
}

DpiCall set_dpi_aware() { return set_dpi_aware_from(L"shcore.dll", L"user32.dll"); }

}  // namespace corvath::platform

#endif  // _WIN32
