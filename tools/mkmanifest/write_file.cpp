/*
 * Builds the temporary name and writes text under it, either as a step of its own or followed by
 * the rename.
 */
#include "write_file.h"

#include <system_error>

#include "corvath/core/base/out_file.h"
#include "corvath/core/base/write_by_rename.h"

namespace corvath::tools {

namespace fs = std::filesystem;

fs::path temporary_name(const fs::path& path) {
    fs::path tmp = path;
    tmp += ".tmp";
    return tmp;
}

void write_temporary(const fs::path& path, std::string_view text) {
    const fs::path tmp = temporary_name(path);
    try {
        core::OutFile out(tmp, core::OutFile::Mode::truncate);
        out.write(text.data(), text.size());
        out.close();
    } catch (...) {
        // `out` is already destroyed here. A failed removal is swallowed so that the caller sees
        // the error of the write.
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw;
    }
}

void write_by_rename(const fs::path& path, std::string_view text) {
    core::write_by_rename(temporary_name(path), path, text);
}

}  // namespace corvath::tools
