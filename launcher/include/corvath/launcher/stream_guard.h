// A windowed program may start without standard output or standard error, or
// with one that refuses writes. The diagnostic modes print to both, so before
// anything else runs each unusable stream is pointed at the null device.
#pragma once

namespace corvath::launcher {

// Checks standard output, then standard error; never fails, never writes a
// character to a working stream.
void guard_streams();

// The same check for one file descriptor (POSIX numbering; on Windows the C
// runtime's). True when the descriptor was replaced by the null device.
bool guard_fd(int fd);

}  // namespace corvath::launcher
