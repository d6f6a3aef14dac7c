// The system calls behind flush_file, for the files of this layer that hold a
// descriptor or a handle rather than a C stream, and the sync of a folder
// that follows a rename on POSIX.
#pragma once

#include <filesystem>

namespace corvath::platform::detail {

#ifdef _WIN32
// FlushFileBuffers on `handle` (a HANDLE open for writing): 0, or the
// system's error code.
unsigned long flush_handle(void* handle);
#else
// fdatasync on `fd`, tried again when a signal interrupts it: 0, or errno.
int flush_fd(int fd);

// fsync on `folder`, so that a rename inside it is on the disk too. Some
// file systems cannot sync a folder; the rename has happened either way, so
// a failure here is let pass.
void sync_folder(const std::filesystem::path& folder);
#endif

}  // namespace corvath::platform::detail
