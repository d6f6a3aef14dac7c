// A file mapped read-only into memory: the old copy a patch refers to and
// the files a patch is made from are read through the page cache instead of
// being copied into the program's own memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace corvath::platform {

class MappedFile {
public:
    // Maps the whole file. Throws std::system_error when it cannot be opened
    // or mapped. An empty file maps to no bytes.
    explicit MappedFile(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const unsigned char* data() const { return data_; }
    std::uint64_t size() const { return size_; }

private:
    const unsigned char* data_ = nullptr;
    std::uint64_t size_ = 0;
    [[maybe_unused]] void* handle_ = nullptr;  // the mapping object, on Windows only
};

}  // namespace corvath::platform
