/*
 * Creates files that only their owner can read, and tells whether an existing file is open to
 * others. The writer never replaces a file: it creates a new one, writes and flushes it, and
 * removes it again if any of those later steps fails.
 */
#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "corvath/platform/private_file.h"
#include "flush_file_of.h"

namespace corvath::platform {

void write_private_file(const std::filesystem::path& path, std::string_view bytes) {
    // Always throws, so no statement after a call to it runs.
    auto fail = [&](int err) {
        throw std::filesystem::filesystem_error("cannot create the file", path,
                                                std::error_code(err, std::generic_category()));
    };
    // O_EXCL also refuses a dangling link, so nothing is written through one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fail(errno);
    std::size_t done = 0;
    // write may take fewer bytes than asked: if 6 of 10 are taken, done becomes 6 and the next
    // call sends the last 4.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so EIO stands in for a code.
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(path.c_str());
            fail(err);
        }
        done += static_cast<std::size_t>(n);
    }
    int err = detail::flush_fd(fd);
    // close can report a failure too, but the flush error, being the earlier one, is kept.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        ::unlink(path.c_str());
        fail(err);
    }
}

std::optional<std::string> others_may_read(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw std::filesystem::filesystem_error("cannot read the file's mode", path,
                                                std::error_code(errno, std::generic_category()));
    // Any group or other bit counts, not just read: 0640 leaves 040 and is reported as "mode
    // 0640", while 0600 leaves 0 and gives nothing.
    const unsigned open = st.st_mode & (S_IRWXG | S_IRWXO);
    if (open == 0) return std::nullopt;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::string("mode ") + mode + "; chmod 600 it";
}

}  // namespace corvath::platform

#endif  // !_WIN32
