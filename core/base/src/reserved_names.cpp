#include "corvath/core/base/reserved_names.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "corvath/core/base/paths.h"
#include "corvath/text/text.h"
#include "path_walk.h"

namespace corvath::core {

namespace {

// The name as Windows compares it: ASCII case folded, trailing dots and
// spaces gone ("X.PART. " is "x.part").
std::string as_windows_sees_it(std::string_view part) {
    std::string name = text::lower_ascii(part);
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    return name;
}

// "NAME~N.EXT": at most eight characters before the one dot, a tilde
// followed by digits only, and at most three after the dot.
bool looks_like_short_name(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
    if (base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string_view::npos) return false;
    const std::size_t tilde = base.find('~');
    if (tilde == std::string_view::npos || tilde == 0 || tilde + 1 == base.size()) return false;
    return base.find_first_not_of("0123456789", tilde + 1) == std::string_view::npos;
}

}  // namespace

bool is_own_file_name(std::string_view relpath) {
    std::string rel(relpath);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    const std::vector<std::string_view> parts = detail::path_components(rel, '/', false);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].find(':') != std::string_view::npos) return true;
        const std::string name = as_windows_sees_it(parts[i]);
        if (i == 0 && name.starts_with(OWN_PREFIX)) return true;
        for (const char* suffix :
             {PARTIAL_SUFFIX, EXTRACT_SUFFIX, VALIDATOR_SUFFIX, SET_ASIDE_SUFFIX})
            if (name.ends_with(suffix)) return true;
        if (looks_like_short_name(name)) return true;
    }
    return false;
}

std::string client_file_path(const std::string& root, const std::string& relpath) {
    detail::JoinedPath joined = detail::join_below_root(root, relpath);
    // The name the file has below the root, whatever way the key took to it:
    // a key may spell the root out ("/games/cv/_corvath_client.zip").
    if (is_own_file_name(std::string_view(joined.path).substr(joined.below)))
        throw PathError("启动器保留的文件名: '" + relpath + "'");
    return std::move(joined.path);
}

}  // namespace corvath::core
