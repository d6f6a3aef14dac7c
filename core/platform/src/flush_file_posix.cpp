#ifndef _WIN32

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "corvath/platform/flush_file.h"
#include "flush_file_of.h"

namespace corvath::platform {

namespace detail {

int flush_fd(int fd) {
    // fdatasync also writes the file's length, all that a read of its data
    // needs; the times it leaves are of no use after a power cut.
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

void sync_folder(const std::filesystem::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace detail

std::error_code flush_path(const std::filesystem::path& path) {
    // fdatasync needs no write access: it flushes the file, not the
    // descriptor.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {errno, std::generic_category()};
    const int err = detail::flush_fd(fd);
    ::close(fd);
    return {err, std::generic_category()};
}

std::error_code flush_file(std::FILE* file) {
    if (std::fflush(file) != 0) return {errno, std::generic_category()};
    if (const int err = detail::flush_fd(::fileno(file))) return {err, std::generic_category()};
    return {};
}

}  // namespace corvath::platform

#endif  // !_WIN32
