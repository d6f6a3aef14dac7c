#ifndef _WIN32

#include <filesystem>

#include "thread_count.h"

namespace corvath::testing {

// One entry per thread under /proc/self/task.
std::size_t thread_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

}  // namespace corvath::testing

#endif  // !_WIN32
