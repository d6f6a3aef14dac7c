#ifdef _WIN32

#include <io.h>

#include <cstdio>

#include "corvath/platform/streams.h"

namespace corvath::platform {

namespace {

// A GUI-subsystem process has no console: the C runtime then gives stdout and
// stderr no valid descriptor (-2) or a handle that refuses writes.
bool usable(int fd) {
    if (fd < 0) return false;
    const intptr_t handle = _get_osfhandle(fd);
    if (handle == -1 || handle == -2) return false;
    return _write(fd, "", 0) == 0;
}

bool guard_stream(std::FILE* stream) {
    if (usable(_fileno(stream))) return false;
    std::FILE* reopened = nullptr;
    return freopen_s(&reopened, "NUL", "w", stream) == 0;
}

}  // namespace

bool guard_fd(int fd) {
    if (fd == 1) return guard_stream(stdout);
    if (fd == 2) return guard_stream(stderr);
    return false;
}

void guard_streams() {
    guard_stream(stdout);
    guard_stream(stderr);
}

}  // namespace corvath::platform

#endif  // _WIN32
