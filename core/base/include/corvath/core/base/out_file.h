// A file written in order, either emptied first or continued after the bytes
// it holds, with errors that name the file and the system's reason (a full
// disk says so). It is the program's own file: a link or a second name
// planted under its name is never written through (platform::open_own_file).
// It is written to be renamed into place, so closing it waits until its data
// is on the disk (platform::flush_file), unless the file is one that the next
// update check would find and fetch again if a power cut lost it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>

namespace corvath::core {

class OutFile {
public:
    enum class Mode { truncate, append };
    enum class Flush { to_disk, left_to_system };

    OutFile(const std::filesystem::path& path, Mode mode);
    ~OutFile();
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    void write(const char* data, std::size_t n);
    // Writes the data through to the disk (unless left to the system) and
    // closes; reports a failure that only shows at the end. A file dropped
    // without close() is closed without waiting for the disk.
    void close(Flush flush = Flush::to_disk);

private:
    [[noreturn]] void fail(int err) const;

    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
};

}  // namespace corvath::core
