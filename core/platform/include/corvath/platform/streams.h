// A windowed program may start without standard output or standard error, or
// with one that refuses writes. Each unusable stream is pointed at the null
// device so that later writes succeed and vanish.
#pragma once

namespace corvath::platform {

// Checks standard output, then standard error; never fails, never writes a
// character to a working stream.
void guard_streams();

// The same check for one descriptor (1 or 2; on Windows the C runtime's).
// True when it was replaced by the null device.
bool guard_fd(int fd);

}  // namespace corvath::platform
