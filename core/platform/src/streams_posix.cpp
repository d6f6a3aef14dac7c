#ifndef _WIN32

#include <fcntl.h>
#include <unistd.h>

#include "corvath/platform/streams.h"

namespace corvath::platform {

namespace {

// An empty write still checks that the descriptor is open for writing, yet
// puts nothing on a working stream.
bool usable(int fd) {
    if (fcntl(fd, F_GETFD) == -1) return false;
    return write(fd, "", 0) == 0;
}

}  // namespace

bool guard_fd(int fd) {
    if (usable(fd)) return false;
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd == -1) return false;
    if (null_fd != fd) {
        dup2(null_fd, fd);
        close(null_fd);
    }
    return true;
}

void guard_streams() {
    guard_fd(STDOUT_FILENO);
    guard_fd(STDERR_FILENO);
}

}  // namespace corvath::platform

#endif  // !_WIN32
