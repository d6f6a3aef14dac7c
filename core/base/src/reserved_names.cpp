#include "corvath/core/base/reserved_names.h"

#include <vector>

#include "corvath/core/base/paths.h"
#include "corvath/text/text.h"

namespace corvath::core {

namespace {

// The components of a relative path, "." dropped and ".." resolved.
std::vector<std::string_view> components(std::string_view relpath) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i <= relpath.size()) {
        std::size_t j = relpath.find_first_of("/\\", i);
        if (j == std::string_view::npos) j = relpath.size();
        const std::string_view part = relpath.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    return parts;
}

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
    const std::vector<std::string_view> parts = components(relpath);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].find(':') != std::string_view::npos) return true;
        const std::string name = as_windows_sees_it(parts[i]);
        if (i == 0 && name.starts_with(OWN_PREFIX)) return true;
        for (const char* suffix : {PARTIAL_SUFFIX, EXTRACT_SUFFIX, VALIDATOR_SUFFIX})
            if (name.ends_with(suffix)) return true;
        if (looks_like_short_name(name)) return true;
    }
    return false;
}

std::string client_file_path(const std::string& root, const std::string& relpath) {
    std::string path = safe_join(root, relpath);
    if (is_own_file_name(relpath)) throw PathError("启动器保留的文件名: '" + relpath + "'");
    return path;
}

}  // namespace corvath::core
