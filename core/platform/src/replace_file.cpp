#include "corvath/platform/replace_file.h"

namespace corvath::platform {

void replace_file_when_free(const std::filesystem::path& from, const std::filesystem::path& to,
                            const std::function<void(double seconds)>& pause, FolderSync* batch) {
    const int tries_left = static_cast<int>(IN_USE_WAIT / IN_USE_STEP);
    for (int waited = 0;; ++waited) {
        try {
            if (batch != nullptr)
                batch->replace_file(from, to);
            else
                replace_file(from, to);
            return;
        } catch (const std::filesystem::filesystem_error& e) {
            if (waited == tries_left || !file_in_use(e.code(), to)) throw;
        }
        if (pause) pause(IN_USE_STEP);
    }
}

void replace_running_file(const std::filesystem::path& from, const std::filesystem::path& to,
                          const std::filesystem::path& aside, const RenameStep& rename) {
    // A download is written without execute permission; the new build must
    // start like the old one.
    std::filesystem::permissions(from, std::filesystem::status(to).permissions());
    rename(to, aside);
    try {
        rename(from, to);
    } catch (...) {
        // The old build goes back under its name; if even that fails, the
        // first failure is the one worth reporting.
        try {
            rename(aside, to);
        } catch (...) {
        }
        throw;
    }
}

}  // namespace corvath::platform
