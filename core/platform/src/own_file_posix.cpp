#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "corvath/platform/own_file.h"

namespace corvath::platform {

namespace {

std::FILE* fail(std::error_code& ec, int err) {
    ec.assign(err, std::generic_category());
    return nullptr;
}

// Why the file open at `fd` cannot be continued, or 0 when it is a plain
// file with this one name.
int refusal(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    if (st.st_nlink != 1) return EMLINK;
    return 0;
}

}  // namespace

std::FILE* open_own_file(const std::filesystem::path& path, bool append, std::error_code& ec) {
    ec.clear();
    int fd = -1;
    if (append) {
        // O_NONBLOCK: a FIFO planted under the name must not hold the open.
        fd = ::open(path.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) return fail(ec, errno);
        if (const int err = refusal(fd)) {
            ::close(fd);
            return fail(ec, err);
        }
        ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
    } else {
        // unlink removes a link itself, never its target; O_EXCL then refuses
        // a name that someone filled again in between.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM)
            return fail(ec, errno);
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return fail(ec, errno);
    }
    std::FILE* file = ::fdopen(fd, append ? "ab" : "wb");
    if (file == nullptr) {
        const int err = errno;
        ::close(fd);
        return fail(ec, err);
    }
    return file;
}

bool is_link(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace corvath::platform

#endif  // !_WIN32
