// The partial file of a resumable download, and the steps every download
// takes with it: measuring what is here, opening it to continue after those
// bytes or to start again from zero, writing the pieces, and counting the
// bytes reached as progress. When to resume, when to start over and what
// makes the file whole are each download's own rules, kept with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "corvath/core/base/download_meter.h"
#include "corvath/core/base/out_file.h"

namespace corvath::core {

class PartialFile {
public:
    explicit PartialFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }
    // Bytes on disk now; 0 when there is no file, or when the name holds
    // anything but a plain file of its own (a link, a hard link).
    std::uint64_t length() const;
    // Deletes the file; a missing file or a failure is let pass.
    void remove() const;

    // Opens the file to append after its bytes (`resume`) or emptied.
    // Progress then counts on from `counted` bytes, through `meter`.
    void open(bool resume, std::uint64_t counted, DownloadMeter& meter);
    bool is_open() const { return out_.has_value(); }
    // Writes one piece and counts it as progress.
    void write(const char* data, std::size_t n);
    std::uint64_t counted() const { return counted_; }
    // Writes the data through to the disk and closes (OutFile::close), so
    // the file may be renamed into place; reports a failure that only shows
    // at the end.
    void close();

private:
    std::filesystem::path path_;
    std::optional<OutFile> out_;
    DownloadMeter* meter_ = nullptr;
    std::uint64_t counted_ = 0;
};

}  // namespace corvath::core
