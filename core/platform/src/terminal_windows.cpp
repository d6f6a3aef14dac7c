#ifdef _WIN32

#include <io.h>
#include <windows.h>

#include "corvath/platform/terminal.h"

namespace corvath::platform {

// _isatty is also true for the NUL device and printers; only a console
// answers GetConsoleMode.
bool is_terminal(std::FILE* stream) {
    const intptr_t handle = _get_osfhandle(_fileno(stream));
    if (handle == -1 || handle == -2) return false;
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}

}  // namespace corvath::platform

#endif  // _WIN32
