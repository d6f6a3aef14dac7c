/*
 * Replaces a file's text by way of a temporary file, so a failure while writing leaves the target
 * untouched.
 */
#include "corvath/core/base/write_by_rename.h"

#include <system_error>

#include "corvath/core/base/out_file.h"
#include "corvath/platform/replace_file.h"

namespace corvath::core {

void write_by_rename(const std::filesystem::path& temporary, const std::filesystem::path& path,
                     std::string_view text) {
    try {
        OutFile out(temporary, OutFile::Mode::truncate);
        out.write(text.data(), text.size());
        out.close();
        platform::replace_file(temporary, path);
    } catch (...) {
        // The error_code overload keeps a failed clean-up from replacing the original exception.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
}

}  // namespace corvath::core
