// FindFirstFileExW on the folder's "\\?\" form: MinGW-w64's _wopendir, under
// std::filesystem's iterators, builds its search pattern in a MAX_PATH buffer
// and so lists nothing in a client folder past 260 characters.
#ifdef _WIN32

#include <windows.h>

#include <string>
#include <system_error>

#include "corvath/platform/list_folder.h"

namespace corvath::platform {

namespace {

// "C:\a\b" as "\\?\C:\a\b", "\\server\share\a" as "\\?\UNC\server\share\a":
// absolute, with backslashes and nothing for Windows to normalise any more.
std::wstring extended_form(const std::filesystem::path& folder) {
    if (folder.native().starts_with(LR"(\\?\)")) return folder.native();
    std::wstring p = std::filesystem::absolute(folder).lexically_normal().make_preferred().native();
    if (p.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + p.substr(2);
    return LR"(\\?\)" + p;
}

FolderEntry::Kind kind_of(const WIN32_FIND_DATAW& data) {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
         data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT))
        return FolderEntry::Kind::link;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FolderEntry::Kind::folder;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return FolderEntry::Kind::other;
    return FolderEntry::Kind::file;
}

class FindHandle {
public:
    explicit FindHandle(HANDLE h) : handle_(h) {}
    ~FindHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

}  // namespace

std::vector<FolderEntry> list_folder(const std::filesystem::path& folder) {
    std::wstring pattern = extended_form(folder);
    if (!pattern.ends_with(L'\\')) pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data;
    FindHandle find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH));
    std::vector<FolderEntry> entries;
    if (find.get() == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A drive's root may hold nothing at all, not even "." and "..".
        if (error == ERROR_FILE_NOT_FOUND) return entries;
        throw std::filesystem::filesystem_error(
            "cannot list folder", folder,
            std::error_code(static_cast<int>(error), std::system_category()));
    }
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        entries.push_back({std::filesystem::path(name), kind_of(data)});
    } while (FindNextFileW(find.get(), &data));
    const DWORD error = GetLastError();
    if (error != ERROR_NO_MORE_FILES)
        throw std::filesystem::filesystem_error(
            "cannot list folder", folder,
            std::error_code(static_cast<int>(error), std::system_category()));
    return entries;
}

}  // namespace corvath::platform

#endif  // _WIN32
