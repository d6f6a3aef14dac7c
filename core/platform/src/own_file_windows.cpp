#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "corvath/platform/own_file.h"

namespace corvath::platform {

namespace {

std::FILE* fail(std::error_code& ec, DWORD err) {
    ec.assign(static_cast<int>(err), std::system_category());
    return nullptr;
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
        if (h == INVALID_HANDLE_VALUE) return fail(ec, GetLastError());
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(h, &info) ||
            (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
            info.nNumberOfLinks != 1 || GetFileType(h) != FILE_TYPE_DISK) {
            CloseHandle(h);
            return fail(ec, ERROR_CANT_ACCESS_FILE);
        }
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
        if (h == INVALID_HANDLE_VALUE) return fail(ec, GetLastError());
        // A reserved device name ("nul.part", "com1.part") opens the device.
        if (GetFileType(h) != FILE_TYPE_DISK) {
            CloseHandle(h);
            return fail(ec, ERROR_CANT_ACCESS_FILE);
        }
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h),
                                   _O_WRONLY | _O_BINARY | (append ? _O_APPEND : 0));
    if (fd < 0) {
        CloseHandle(h);
        return fail(ec, ERROR_TOO_MANY_OPEN_FILES);
    }
    std::FILE* file = _fdopen(fd, append ? "ab" : "wb");
    if (file == nullptr) {
        _close(fd);
        return fail(ec, ERROR_TOO_MANY_OPEN_FILES);
    }
    return file;
}

bool is_link(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace corvath::platform

#endif  // _WIN32
