#include "corvath/core/base/out_file.h"
#include "corvath/core/base/utf8_path.h"
#include "corvath/platform/flush_file.h"
#include "corvath/platform/own_file.h"

#include <cerrno>
#include <system_error>

namespace corvath::core {

OutFile::OutFile(const std::filesystem::path& path, Mode mode) : path_(path) {
    std::error_code ec;
    file_ = platform::open_own_file(path, mode == Mode::append, ec);
    if (file_ == nullptr) throw std::system_error(ec, path_utf8(path_));
    // Writes come in large pieces already; a stdio buffer would only copy them.
    std::setvbuf(file_, nullptr, _IONBF, 0);
}

OutFile::~OutFile() {
    if (file_ != nullptr) std::fclose(file_);
}

void OutFile::write(const char* data, std::size_t n) {
    if (n > 0 && std::fwrite(data, 1, n, file_) != n) fail(errno);
}

void OutFile::close(Flush flush) {
    std::FILE* f = file_;
    file_ = nullptr;
    // Every file written here is renamed into place next: its data must be
    // on the disk before the new name is, unless a lost file is mended later.
    const std::error_code flushed =
        flush == Flush::to_disk ? platform::flush_file(f) : std::error_code();
    const int closed = std::fclose(f) == 0 ? 0 : errno;
    if (flushed) throw std::system_error(flushed, path_utf8(path_));
    if (closed != 0) fail(closed);
}

void OutFile::fail(int err) const {
    throw std::system_error(err, std::generic_category(), path_utf8(path_));
}

}  // namespace corvath::core
