// Putting a finished download in place: one rename that replaces the target.
// The file's data must be on the disk before (flush_file), so that a power
// cut never leaves the new name with missing bytes; only a file that the next
// update check would mend (an unpacked member) is renamed without it.
#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <system_error>

namespace corvath::platform {

// Renames `from` over `to`, replacing a file that exists there, in one step
// (rename(2); MoveFileExW with MOVEFILE_REPLACE_EXISTING on Windows, where a
// plain rename refuses an existing target), then has the rename written to
// the disk at once (an fsync of the folder, let pass where the file system
// cannot sync one; MOVEFILE_WRITE_THROUGH on Windows). Throws
// std::filesystem_error.
void replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// The same one-step replacement, left for the system to write out when it
// will: for files whose loss to a power cut the next update check finds
// and mends (an unpacked member), where waiting for the disk would only cost.
void replace_file_unsynced(const std::filesystem::path& from, const std::filesystem::path& to);

// The renames of a batch of files, made durable together: a folder that
// many of them share is synced once, not after each. Until sync(), a power
// cut may bring back the old file under a name (never the new name with
// missing data, as long as each file was flushed before its rename).
class FolderSync {
public:
    // replace_file, with the sync of the folder left to sync(). On Windows
    // the move is written through at once; there is no folder to sync.
    void replace_file(const std::filesystem::path& from, const std::filesystem::path& to);
    // Syncs each folder that a rename since the last call went into, once.
    void sync();

private:
    std::set<std::filesystem::path> folders_;
};

// True when `ec`, the failure of replace_file onto `to`, means that another
// program holds a file open (a running game, an antivirus scan): the same
// rename can succeed once it lets go. On Windows a sharing or lock
// violation, or a refused access to a target that is not read-only; on
// POSIX a busy target.
bool file_in_use(const std::error_code& ec, const std::filesystem::path& to);

// How long replace_file_when_free waits for another program in all, and
// the pause between its tries, in seconds.
inline constexpr double IN_USE_WAIT = 10;
inline constexpr double IN_USE_STEP = 0.5;

// replace_file, tried again after a pause of IN_USE_STEP while the failure
// is file_in_use, until IN_USE_WAIT seconds of pauses have passed; then the
// last failure is thrown. Any other failure is thrown at once. `pause`
// waits the seconds it is given (tests pass one that only counts). With a
// `batch`, the rename is that batch's (FolderSync::replace_file).
void replace_file_when_free(const std::filesystem::path& from, const std::filesystem::path& to,
                            const std::function<void(double seconds)>& pause,
                            FolderSync* batch = nullptr);

// True when `path` is a file that the running program holds: its own
// executable and, on Windows, any other file it has mapped. Windows refuses
// to replace such a file in one rename but lets it be renamed aside; on any
// system the program goes on running the old code until it starts again.
bool held_by_running_program(const std::filesystem::path& path);

// One rename of replace_running_file: replace_file, unless a test puts a
// failing step in its place.
using RenameStep =
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)>;

// Puts `from` in place of `to`, a file the running program holds: renames
// `to` aside to `aside`, a free name in the same folder, then `from` onto
// `to`. When that second rename fails, `aside` is renamed back onto `to`
// before the failure is thrown, so no failure leaves the name empty. `from`
// takes the permissions of `to` first, execute bits included. Throws
// std::filesystem_error.
void replace_running_file(const std::filesystem::path& from, const std::filesystem::path& to,
                          const std::filesystem::path& aside,
                          const RenameStep& rename = replace_file);

}  // namespace corvath::platform
