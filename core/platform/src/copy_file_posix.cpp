/*
 * Copies a file's bytes on POSIX systems, leaving the work to the kernel where it can. On Linux a
 * block-sharing clone is tried first, then copy_file_range; if neither is supported, or on other
 * systems, both descriptors are closed and the standard library copies from the start. Failures
 * are thrown as std::system_error or its subclass filesystem_error.
 */
#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "corvath/platform/copy_file.h"

#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

namespace corvath::platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& path) {
    throw std::system_error(errno, std::generic_category(),
                            std::string(what) + " " + path.string());
}

class Fd {
public:
    Fd(const fs::path& path, int flags, mode_t mode = 0644)
        : fd_(::open(path.c_str(), flags | O_CLOEXEC, mode)) {
        if (fd_ < 0) fail("cannot open", path);
    }
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes with a check, since some file systems report a failed write only here. fd_ is cleared
    // first so that the destructor does not close the number again when this throws.
    void close(const fs::path& path) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) fail("cannot write", path);
    }

private:
    int fd_;
};

#ifdef __linux__
// True when the kernel did the whole copy; false when the file systems
// cannot, and the caller copies by hand.
bool copy_in_kernel(const Fd& in, const Fd& out, const fs::path& source) {
    if (::ioctl(out.get(), FICLONE, in.get()) == 0) return true;
    for (;;) {
        // Null offsets make both file positions advance, so each turn goes on where the last one
        // stopped, by at most 1 GiB; 0 means the end of the source.
        const ssize_t n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, 1 << 30, 0);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
                fail("cannot copy", source);
            return false;
        }
    }
}
#else
bool copy_in_kernel(const Fd&, const Fd&, const fs::path&) { return false; }
#endif

}  // namespace

void copy_file_bytes(const fs::path& source, const fs::path& to) {
    {
        Fd in(source, O_RDONLY);
        Fd out(to, O_WRONLY | O_CREAT | O_TRUNC);
        const bool done = copy_in_kernel(in, out, source);
        out.close(to);
        if (done) return;
    }
    fs::copy_file(source, to, fs::copy_options::overwrite_existing);
}

}  // namespace corvath::platform

#endif  // !_WIN32
