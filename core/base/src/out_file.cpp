#include "corvath/core/base/out_file.h"
#include "corvath/core/base/utf8_path.h"
#include "corvath/platform/open_file.h"

#include <cerrno>
#include <system_error>

namespace corvath::core::detail {

OutFile::OutFile(const std::filesystem::path& path, Mode mode) : path_(path) {
    file_ = platform::open_file(path, mode == Mode::append ? "ab" : "wb");
    if (file_ == nullptr) fail(errno);
    // Writes come in large pieces already; a stdio buffer would only copy them.
    std::setvbuf(file_, nullptr, _IONBF, 0);
}

OutFile::~OutFile() {
    if (file_ != nullptr) std::fclose(file_);
}

void OutFile::write(const char* data, std::size_t n) {
    if (n > 0 && std::fwrite(data, 1, n, file_) != n) fail(errno);
}

void OutFile::close() {
    std::FILE* f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0) fail(errno);
}

void OutFile::fail(int err) const {
    throw std::system_error(err, std::generic_category(), path_utf8(path_));
}

}  // namespace corvath::core::detail
