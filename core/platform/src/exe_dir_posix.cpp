/*
 * Resolves the /proc/self/exe link to get the program's path, and takes its parent as the folder;
 * if the link cannot be read, a file named corvath in the current folder stands in.
 */
#ifndef _WIN32

#include <filesystem>

#include "corvath/platform/exe_dir.h"

namespace corvath::platform {

std::string executable_path() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) exe = fs::current_path() / "corvath";
    return exe.string();
}

std::string executable_dir() {
    return std::filesystem::path(executable_path()).parent_path().string();
}

}  // namespace corvath::platform

#endif  // !_WIN32
