#ifdef _WIN32

#include <windows.h>

#include <system_error>

#include "corvath/platform/mapped_file.h"

namespace corvath::platform {

namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            what + (" " + path.string()));
}

}  // namespace

MappedFile::MappedFile(const std::filesystem::path& path) {
    // Others may read, write or rename the file meanwhile, as with any file
    // the program reads; the rename onto it waits until the mapping is gone.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) fail("cannot open", path);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        fail("cannot measure", path);
    }
    size_ = static_cast<std::uint64_t>(size.QuadPart);
    if (size_ > 0) {
        HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (!mapping) {
            CloseHandle(file);
            fail("cannot map", path);
        }
        void* p = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
        if (!p) {
            CloseHandle(mapping);
            CloseHandle(file);
            fail("cannot map", path);
        }
        handle_ = mapping;
        data_ = static_cast<const unsigned char*>(p);
    }
    CloseHandle(file);  // the mapping keeps the file
}

MappedFile::~MappedFile() {
    if (data_) UnmapViewOfFile(data_);
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

}  // namespace corvath::platform

#endif  // _WIN32
