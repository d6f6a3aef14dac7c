#ifdef _WIN32

#include <io.h>
#include <windows.h>

#include <cerrno>

#include "corvath/platform/flush_file.h"
#include "flush_file_of.h"

namespace corvath::platform {

namespace detail {

unsigned long flush_handle(void* handle) {
    return FlushFileBuffers(static_cast<HANDLE>(handle)) ? 0 : GetLastError();
}

}  // namespace detail

std::error_code flush_file(std::FILE* file) {
    if (std::fflush(file) != 0) return {errno, std::generic_category()};
    const intptr_t handle = _get_osfhandle(_fileno(file));
    if (handle == -1) return {errno, std::generic_category()};
    if (const DWORD err = detail::flush_handle(reinterpret_cast<HANDLE>(handle)))
        return {static_cast<int>(err), std::system_category()};
    return {};
}

}  // namespace corvath::platform

#endif  // _WIN32
