// Making a file's bytes reach the disk before a rename shows them under their
// final name. File systems journal names, not data: after a power cut, NTFS or
// ext4 (with delayed allocation) can bring back the new name with its data
// missing, unless the data was written out first.
#pragma once

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace corvath::platform {

// Writes out what `file` holds in its stream buffer, then waits until the
// system has its data on the disk (fdatasync; FlushFileBuffers on Windows).
// The file stays open. Returns the failure: an error of the disk, or a full
// one, that the system had kept for the moment its data was written.
std::error_code flush_file(std::FILE* file);

// flush_file for a file already closed: opens `path` (a link planted under
// its name is not followed) and waits until its data is on the disk.
std::error_code flush_path(const std::filesystem::path& path);

}  // namespace corvath::platform
