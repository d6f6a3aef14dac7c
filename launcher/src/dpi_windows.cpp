#ifdef _WIN32

#include <windows.h>

#include "corvath/launcher/dpi.h"

namespace corvath::launcher {

namespace {

// Both functions are looked up at run time: shcore is missing before
// Windows 8.1, and the program must still start there.
using SetAwarenessFn = HRESULT(WINAPI*)(int);
using SetAwareFn = BOOL(WINAPI*)();

constexpr int PROCESS_SYSTEM_DPI_AWARE_VALUE = 1;

bool call_shcore() {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    if (shcore == nullptr) return false;
    auto fn = reinterpret_cast<SetAwarenessFn>(
        reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness")));
    if (fn == nullptr) return false;
    // A refusal (awareness already set) is as good as success.
    fn(PROCESS_SYSTEM_DPI_AWARE_VALUE);
    return true;
}

void call_user32() {
    HMODULE user32 = LoadLibraryW(L"user32.dll");
    if (user32 == nullptr) return;
    auto fn = reinterpret_cast<SetAwareFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")));
    if (fn != nullptr) fn();
}

}  // namespace

void _set_dpi_aware() {
    if (!call_shcore()) call_user32();
}

}  // namespace corvath::launcher

#endif  // _WIN32
