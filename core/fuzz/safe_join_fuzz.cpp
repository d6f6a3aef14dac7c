// safe_join in both flavours: whatever the relative path, the result lies
// below the root, never at the root itself or beside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvath/core/base/paths.h"

namespace core = corvath::core;

namespace {

// The prefix ends in a separator, so "/games/cvx" doesn't pass as inside "/games/cv"; the root "/"
// already has one. The size comparison rules out the root itself. The root must not be empty.
bool inside(const std::string& path, const std::string& root, char sep) {
    std::string prefix = root.back() == sep ? root : root + sep;
    return path.size() > prefix.size() && path.rfind(prefix, 0) == 0;
}

// A PathError is a valid answer; any other exception escapes and ends the run.
void check(std::string (*join)(const std::string&, const std::string&), const std::string& root,
           const std::string& normal_root, const std::string& rel, char sep) {
    std::string out;
    try {
        out = join(root, rel);
    } catch (const core::PathError&) {
        return;
    }
    if (!inside(out, normal_root, sep)) std::abort();
    if (out.find('\0') != std::string::npos) std::abort();
}

}  // namespace

// The first byte picks the flavour and root, the rest is the path: 6 % 4 = 2 takes the
// drive-letter case.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The explicit length keeps NUL bytes in the path, so the joins meet them too.
    const std::string rel(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
        case 0:
            check(&core::safe_join_posix, "/games/cv", "/games/cv", rel, '/');
            break;
        case 1:
            check(&core::safe_join_posix, "/", "/", rel, '/');
            break;
        case 2:
            check(&core::safe_join_windows, "C:\\Games\\CV", "C:\\Games\\CV", rel, '\\');
            break;
        default:
            check(&core::safe_join_windows, "\\\\srv\\share\\cv", "\\\\srv\\share\\cv", rel, '\\');
            break;
    }
    return 0;
}
