/*
 * Maps a whole file read-only for the life of the object: the constructor opens, measures and maps
 * it, and the destructor unmaps it. Each failure throws a system_error built from errno.
 */
#ifndef _WIN32

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "corvath/platform/mapped_file.h"

namespace corvath::platform {

namespace {

// Reads errno itself, so the failing call's code must still be there when this is called.
[[noreturn]] void fail(const char* what, const std::filesystem::path& path) {
    throw std::system_error(errno, std::generic_category(), what + (" " + path.string()));
}

}  // namespace

MappedFile::MappedFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open", path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // close may overwrite errno, so the fstat code is kept across it and put back for fail.
        const int e = errno;
        ::close(fd);
        errno = e;
        fail("cannot measure", path);
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    // mmap refuses a length of zero, so an empty file gets no mapping and the object just has size
    // 0.
    if (size_ > 0) {
        void* p = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) {
            const int e = errno;
            ::close(fd);
            errno = e;
            fail("cannot map", path);
        }
        data_ = static_cast<const unsigned char*>(p);
    }
    ::close(fd);  // the mapping keeps the file
}

MappedFile::~MappedFile() {
    if (data_) ::munmap(const_cast<unsigned char*>(data_), size_);
}

}  // namespace corvath::platform

#endif  // !_WIN32
