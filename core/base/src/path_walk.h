// The one lexical walk of a path that both safe_join and the reserved-name
// rule take, so that a name means the same file to each.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvath::core::detail {

// The components of `path` split at `sep`: empty and "." components dropped,
// each ".." taking away the component before it. A `rooted` path drops a
// ".." that has nothing left to take away; a relative one keeps it.
std::vector<std::string_view> path_components(std::string_view path, char sep, bool rooted);

// What safe_join gives, and where in it the part below the root begins.
struct JoinedPath {
    std::string path;
    std::size_t below = 0;
};

// safe_join with the platform's own path flavour, telling the part below
// the root apart; throws the same PathError.
JoinedPath join_below_root(const std::string& root, const std::string& relpath);

}  // namespace corvath::core::detail
