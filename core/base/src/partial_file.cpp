#include "corvath/core/base/partial_file.h"

#include <stdexcept>

#include "corvath/platform/own_file.h"

namespace corvath::core {

namespace fs = std::filesystem;

std::uint64_t PartialFile::length() const {
    // Only a plain file with this one name can be ours to continue. Anything
    // else found here (a link, a second name of some other file) counts as
    // nothing, so the download starts over with a new file in its place.
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path_, ec)) || platform::is_link(path_)) return 0;
    if (fs::hard_link_count(path_, ec) != 1 || ec) return 0;
    const auto n = fs::file_size(path_, ec);
    return ec ? 0 : n;
}

void PartialFile::remove() const {
    std::error_code ignored;
    fs::remove(path_, ignored);
}

void PartialFile::open(bool resume, std::uint64_t counted, DownloadMeter& meter) {
    out_.reset();
    out_.emplace(path_, resume ? OutFile::Mode::append : OutFile::Mode::truncate);
    meter_ = &meter;
    counted_ = counted;
    meter_->resume_at(counted_);
}

void PartialFile::write(const char* data, std::size_t n) {
    if (!out_) throw std::logic_error("write to a partial file that is not open");
    out_->write(data, n);
    counted_ += n;
    meter_->progress(counted_);
}

void PartialFile::close() {
    if (!out_) return;
    out_->close();
    out_.reset();
}

}  // namespace corvath::core
