#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "corvath/platform/own_file.h"

// Not in every SDK's headers (MinGW-w64 lacks both).
#ifndef ERROR_DIRECTORY_NOT_SUPPORTED
#define ERROR_DIRECTORY_NOT_SUPPORTED 336L
#endif
#ifndef ERROR_STOPPED_ON_SYMLINK
#define ERROR_STOPPED_ON_SYMLINK 681L
#endif

namespace corvath::platform {

namespace {

std::FILE* fail(std::error_code& ec, DWORD err) {
    ec.assign(static_cast<int>(err), std::system_category());
    return nullptr;
}

// The C runtime's calls report through errno.
std::FILE* fail_errno(std::error_code& ec, int err) {
    ec.assign(err, std::generic_category());
    return nullptr;
}

// Why the file open at `h` is not one of ours to write, or 0 when it is: a
// reserved device name ("nul.part", "com1.part") opens the device, and a
// file continued after its bytes must be a plain file with this one name.
DWORD refusal(HANDLE h, bool append) {
    // FILE_TYPE_UNKNOWN is also how the call itself fails, telling why only
    // through the last error.
    SetLastError(NO_ERROR);
    const DWORD type = GetFileType(h);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return GetLastError();
    if (type != FILE_TYPE_DISK) return ERROR_INVALID_NAME;
    if (!append) return 0;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return GetLastError();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return ERROR_STOPPED_ON_SYMLINK;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_DIRECTORY_NOT_SUPPORTED;
    if (info.nNumberOfLinks != 1) return ERROR_TOO_MANY_LINKS;
    return 0;
}

}  // namespace

std::FILE* open_own_file(const std::filesystem::path& path, bool append, std::error_code& ec) {
    ec.clear();
    // FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link or junction itself
    // instead of what it points to.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE h = INVALID_HANDLE_VALUE;
    if (append) {
        h = CreateFileW(path.c_str(), GENERIC_WRITE, share, nullptr, OPEN_ALWAYS, flags, nullptr);
    } else {
        // DeleteFileW removes a file symbolic link itself, never its target;
        // CREATE_NEW then refuses any name that is there again.
        if (!DeleteFileW(path.c_str())) {
            const DWORD err = GetLastError();
            if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND &&
                err != ERROR_ACCESS_DENIED)
                return fail(ec, err);
        }
        h = CreateFileW(path.c_str(), GENERIC_WRITE, share, nullptr, CREATE_NEW, flags, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE) return fail(ec, GetLastError());
    if (const DWORD err = refusal(h, append)) {
        CloseHandle(h);
        return fail(ec, err);
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h),
                                   _O_WRONLY | _O_BINARY | (append ? _O_APPEND : 0));
    if (fd < 0) {
        const int err = errno;
        CloseHandle(h);
        return fail_errno(ec, err);
    }
    std::FILE* file = _fdopen(fd, append ? "ab" : "wb");
    if (file == nullptr) {
        const int err = errno;
        _close(fd);
        return fail_errno(ec, err);
    }
    return file;
}

bool is_link(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace corvath::platform

#endif  // _WIN32
