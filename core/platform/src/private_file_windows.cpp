#ifdef _WIN32

#include <windows.h>

#include <sddl.h>

#include <system_error>

#include "corvath/platform/private_file.h"

namespace corvath::platform {

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, DWORD err) {
    std::error_code ec(static_cast<int>(err), std::system_category());
    if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS)
        ec = std::make_error_code(std::errc::file_exists);
    throw std::filesystem::filesystem_error("cannot create the file", path, ec);
}

}  // namespace

void write_private_file(const std::filesystem::path& path, std::string_view bytes) {
    // Protected DACL: full access for the file's owner, nothing inherited.
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1,
                                                              &sd, nullptr))
        fail(path, GetLastError());
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    const DWORD create_err = GetLastError();
    LocalFree(sd);
    if (h == INVALID_HANDLE_VALUE) fail(path, create_err);
    DWORD written = 0;
    const BOOL ok =
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && FlushFileBuffers(h);
    const DWORD err = GetLastError();
    CloseHandle(h);
    if (!ok) {
        DeleteFileW(path.c_str());
        fail(path, err ? err : ERROR_WRITE_FAULT);
    }
}

}  // namespace corvath::platform

#endif  // _WIN32
