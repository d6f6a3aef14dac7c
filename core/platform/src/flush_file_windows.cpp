/*
 * Forces a file's written data to the disk, reached either by path or through an open C stream.
 * Both ways end in flush_handle, which gives 0 or the system's error code. A zero code becomes an
 * error_code that tests false, so callers see success.
 */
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

std::error_code flush_path(const std::filesystem::path& path) {
    // FlushFileBuffers needs a handle open for writing. A reparse point
    // planted under the name is opened itself, not followed.
    HANDLE h = CreateFileW(
        path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {static_cast<int>(GetLastError()), std::system_category()};
    const DWORD err = detail::flush_handle(h);
    CloseHandle(h);
    return {static_cast<int>(err), std::system_category()};
}

std::error_code flush_file(std::FILE* file) {
    // The C runtime's own buffer has to go first: FlushFileBuffers covers only what has already
    // reached the system. This failure comes through errno, hence the generic category here and
    // the system category below.
    if (std::fflush(file) != 0) return {errno, std::generic_category()};
    // The stream still owns this handle, so it is not closed here.
    const intptr_t handle = _get_osfhandle(_fileno(file));
    if (handle == -1) return {errno, std::generic_category()};
    if (const DWORD err = detail::flush_handle(reinterpret_cast<HANDLE>(handle)))
        return {static_cast<int>(err), std::system_category()};
    return {};
}

}  // namespace corvath::platform

#endif  // _WIN32
