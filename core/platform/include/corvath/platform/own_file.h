// Files the program writes for itself (partial downloads, temporary names,
// its state) sit in a folder that other people and programs can write too.
// They are opened so that a link planted under their name is never written
// through: a new file is created afresh (any entry of that name is removed
// first, and creation refuses a name that reappears), and a file continued
// after its bytes must be a plain file with no second name.
#pragma once

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace corvath::platform {

// Opens `path` for writing in binary mode: `append` continues an existing
// plain file (or makes a new one); otherwise whatever the name holds (a file,
// a symbolic link) is removed and a new empty file is created in its place.
// The last component is never followed: a symbolic link, a junction or
// another reparse point, a hard link with a second name, a folder or a
// device is refused. Returns nullptr with `ec` set on failure.
std::FILE* open_own_file(const std::filesystem::path& path, bool append, std::error_code& ec);

// True when `path` itself is a symbolic link, a junction or another reparse
// point (not followed). False when it is anything else or nothing.
bool is_link(const std::filesystem::path& path);

}  // namespace corvath::platform
