// Lexical path joining for both path flavours. Neither consults the file
// system: what a manifest key or an archive member names is decided on the
// text alone, before anything is created.
#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvath/core/base/paths.h"
#include "corvath/text/text.h"
#include "path_walk.h"

namespace corvath::core {

namespace detail {

std::vector<std::string_view> path_components(std::string_view path, char sep, bool rooted) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = path.find(sep, i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view comp = path.substr(i, j - i);
        if (comp.empty() || comp == ".") {
            // nothing
        } else if (comp == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!rooted)
                parts.push_back(comp);
        } else {
            parts.push_back(comp);
        }
        i = j + 1;
    }
    return parts;
}

}  // namespace detail

namespace {

bool is_win_sep(char c) { return c == '\\' || c == '/'; }

std::string replace_separators(std::string_view rel, char sep) {
    std::string out(rel);
    for (char& c : out)
        if (c == '/' || c == '\\') c = sep;
    return out;
}

// Collapses repeated separators, drops "." and resolves ".." against the
// component before it. `rooted` paths never climb above their root; relative
// ones keep leading "..".
std::string normalise_components(std::string_view body, char sep, bool rooted) {
    const std::vector<std::string_view> parts = detail::path_components(body, sep, rooted);
    std::string out;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out.push_back(sep);
        out.append(parts[k]);
    }
    return out;
}

std::string quoted(std::string_view rel) {
    // Single quotes around the path as given, for the message only.
    return "'" + std::string(rel) + "'";
}

// `path` as the result of joining below `root`, when it lies below it. The
// root itself is no file of the client: a key naming it ("", ".", "a/..")
// would have its partial file written beside the client folder. A root that
// already ends in a separator (the top of a drive or of the file system)
// contains every longer path that starts with it.
detail::JoinedPath below_root(std::string path, const std::string& root, char sep,
                              const std::string& relpath) {
    const std::size_t below = !root.empty() && root.back() == sep ? root.size() : root.size() + 1;
    if (path.size() <= below || path.compare(0, root.size(), root) != 0 || path[below - 1] != sep)
        throw PathError("路径越界: " + quoted(relpath));
    return {std::move(path), below};
}

// --- POSIX ---------------------------------------------------------------

std::string normpath_posix(const std::string& p) {
    if (p.empty()) return ".";
    bool rooted = p.front() == '/';
    std::string body = normalise_components(p, '/', rooted);
    if (rooted) return "/" + body;
    return body.empty() ? "." : body;
}

// --- Windows -------------------------------------------------------------

struct WinSplit {
    std::string drive;  // "C:" or "\\server\share", as written
    bool rooted = false;
    std::string rest;  // after drive and root separator
};

WinSplit split_windows(std::string_view p) {
    WinSplit s;
    std::size_t pos = 0;
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
        s.drive = std::string(p.substr(0, 2));
        pos = 2;
    } else if (p.size() > 2 && is_win_sep(p[0]) && is_win_sep(p[1]) && !is_win_sep(p[2])) {
        // UNC: \\server\share is the drive.
        std::size_t server_end = p.find_first_of("\\/", 2);
        if (server_end != std::string_view::npos) {
            std::size_t share_end = p.find_first_of("\\/", server_end + 1);
            if (share_end == std::string_view::npos) share_end = p.size();
            s.drive = std::string(p.substr(0, share_end));
            pos = share_end;
        }
    }
    if (pos < p.size() && is_win_sep(p[pos])) {
        s.rooted = true;
        ++pos;
    }
    s.rest = std::string(p.substr(pos));
    return s;
}

bool same_drive(const std::string& a, const std::string& b) {
    return text::lower_ascii(a) == text::lower_ascii(b);
}

std::string normpath_windows(const std::string& p) {
    WinSplit s = split_windows(replace_separators(p, '\\'));
    std::string drive = replace_separators(s.drive, '\\');
    std::string body = normalise_components(replace_separators(s.rest, '\\'), '\\', s.rooted);
    std::string out = drive + (s.rooted ? "\\" : "") + body;
    return out.empty() ? "." : out;
}

std::string join_windows(const std::string& root, const std::string& rel) {
    WinSplit r = split_windows(rel);
    if (!r.drive.empty()) {
        WinSplit base = split_windows(root);
        if (r.rooted || !same_drive(r.drive, base.drive)) return rel;
        // Same drive without a root: continues the root's path.
        return root + "\\" + r.rest;
    }
    if (r.rooted) return split_windows(root).drive + rel;  // keeps the root's drive
    if (root.empty() || is_win_sep(root.back()) || (root.size() == 2 && root[1] == ':'))
        return root + rel;
    return root + "\\" + rel;
}

// A NUL ends the name for every system call: "a\0b" would name "a".
void refuse_nul(const std::string& relpath) {
    if (relpath.find('\0') != std::string::npos) throw PathError("路径越界: " + quoted(relpath));
}

detail::JoinedPath joined_posix(const std::string& root, const std::string& relpath) {
    refuse_nul(relpath);
    std::string rel = replace_separators(relpath, '/');
    std::string joined = (!rel.empty() && rel.front() == '/')   ? rel
                         : (root.empty() || root.back() == '/') ? root + rel
                                                                : root + "/" + rel;
    return below_root(normpath_posix(joined), normpath_posix(root), '/', relpath);
}

detail::JoinedPath joined_windows(const std::string& root, const std::string& relpath) {
    refuse_nul(relpath);
    std::string rel = replace_separators(relpath, '\\');
    return below_root(normpath_windows(join_windows(root, rel)), normpath_windows(root), '\\',
                      relpath);
}

}  // namespace

std::string safe_join_posix(const std::string& root, const std::string& relpath) {
    return joined_posix(root, relpath).path;
}

std::string safe_join_windows(const std::string& root, const std::string& relpath) {
    return joined_windows(root, relpath).path;
}

std::string safe_join(const std::string& root, const std::string& relpath) {
    return detail::join_below_root(root, relpath).path;
}

detail::JoinedPath detail::join_below_root(const std::string& root, const std::string& relpath) {
#ifdef _WIN32
    return joined_windows(root, relpath);
#else
    return joined_posix(root, relpath);
#endif
}

}  // namespace corvath::core
