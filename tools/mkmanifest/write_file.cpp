#include "write_file.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace corvath::tools {

namespace fs = std::filesystem;

fs::path temporary_name(const fs::path& path) {
    fs::path tmp = path;
    tmp += ".tmp";
    return tmp;
}

void write_temporary(const fs::path& path, std::string_view text) {
    const fs::path tmp = temporary_name(path);
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(text.data(), static_cast<std::streamsize>(text.size()));
    f.close();
    if (!f) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw std::runtime_error("cannot write " + tmp.string());
    }
}

void write_by_rename(const fs::path& path, std::string_view text) {
    write_temporary(path, text);
    const fs::path tmp = temporary_name(path);
    try {
        fs::rename(tmp, path);
    } catch (...) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw;
    }
}

}  // namespace corvath::tools
