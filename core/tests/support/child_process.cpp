/*
 * Holds what ChildProcess does alike on every platform: finding the program on PATH and
 * remembering the exit code. poll() and wait() call the platform's reap() only while status_ is
 * empty, because on POSIX a child's end can be collected just once. The destructor takes the same
 * path before it lets go of the handles.
 */
#include "child_process.h"

#include <cerrno>
#include <sstream>
#include <system_error>

#include "corvath/platform/environment.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace corvath::testing {

namespace {

constexpr bool WINDOWS = fs::path::preferred_separator == '\\';

// A missing or unreadable file counts as not runnable instead of throwing, so the search goes on
// to the next folder.
bool runnable(const fs::path& file) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    return !ec && fs::is_regular_file(status) &&
           (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec |
                                    fs::perms::others_exec)) != fs::perms::none;
}

}  // namespace

std::string find_program(const std::string& name) {
    std::istringstream path(corvath::platform::env_utf8("PATH").value_or(""));
    for (std::string folder; std::getline(path, folder, WINDOWS ? ';' : ':');) {
        if (folder.empty()) continue;
        fs::path file = u8(folder) / u8(name);
        if (WINDOWS && !file.has_extension()) file += ".exe";
        if (runnable(file)) return to_utf8(file);
    }
    return {};
}

ChildProcess::~ChildProcess() {
    try {
        if (!poll()) {
            kill();
            wait();
        }
    } catch (const std::system_error&) {
        // Its end was collected elsewhere, or the system cannot tell: there
        // is nothing left to wait for, and on POSIX its id may already name
        // another process.
    }
    close_handles();
}

std::optional<int> ChildProcess::poll() {
    if (!status_) reap(false);
    return status_;
}

int ChildProcess::wait() {
    if (!status_) reap(true);
    // reap(true) either sets status_ or throws, so there is a value here.
    return *status_;
}

namespace detail {

std::string program_of(const Command& command) {
    if (command.args.empty())
        throw std::system_error(EINVAL, std::generic_category(), "no program");
    const std::string& first = command.args.front();
    // "./tool" is taken as it stands, without a check that it exists; "tool" is looked up on PATH.
    if (first.find_first_of(WINDOWS ? "/\\" : "/") != std::string::npos) return first;
    std::string found = find_program(first);
    if (found.empty()) throw std::system_error(ENOENT, std::generic_category(), first);
    return found;
}

}  // namespace detail

}  // namespace corvath::testing
