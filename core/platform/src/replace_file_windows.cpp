#ifdef _WIN32

#include <windows.h>

#include <system_error>

#include "corvath/platform/exe_dir.h"
#include "corvath/platform/replace_file.h"
#include "corvath/platform/wide.h"

namespace corvath::platform {

namespace {

// Same volume by construction (the partial file sits beside its target), so
// no copy fallback: a move that would copy is not one step.
void move_over(const std::filesystem::path& from, const std::filesystem::path& to, DWORD flags) {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | flags)) {
        const std::error_code ec(static_cast<int>(GetLastError()), std::system_category());
        throw std::filesystem::filesystem_error("cannot replace file", from, to, ec);
    }
}

}  // namespace

// MOVEFILE_WRITE_THROUGH returns only once the move is on the disk.
void replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    move_over(from, to, MOVEFILE_WRITE_THROUGH);
}

void replace_file_unsynced(const std::filesystem::path& from, const std::filesystem::path& to) {
    move_over(from, to, 0);
}

// Windows offers no sync of a folder that a program can count on; each move
// of the batch is written through instead.
void FolderSync::replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    platform::replace_file(from, to);
}

void FolderSync::sync() { folders_.clear(); }

// A target opened without FILE_SHARE_DELETE refuses the replacing move with
// a sharing violation or, on most systems, with "access denied"; the latter
// also means a read-only target, which no waiting cures.
bool file_in_use(const std::error_code& ec, const std::filesystem::path& to) {
    if (ec.category() != std::system_category()) return false;
    switch (ec.value()) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return true;
        case ERROR_ACCESS_DENIED: {
            const DWORD attributes = GetFileAttributesW(to.c_str());
            return attributes != INVALID_FILE_ATTRIBUTES &&
                   (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
        }
        default:
            return false;
    }
}

// The executable, or a module loaded from that path (a library beside it).
// The module lookup compares whole paths when given one.
bool held_by_running_program(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::equivalent(path, widen(executable_path()), ec)) return true;
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path.c_str(),
                              &module) != 0;
}

}  // namespace corvath::platform

#endif  // _WIN32
