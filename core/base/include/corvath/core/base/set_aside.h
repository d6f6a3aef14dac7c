// A file the running program holds (its own executable) is updated by
// renaming it aside, beside itself, under a name the engine owns; the new
// build removes what was set aside when it starts.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>

namespace corvath::core {

// The first free name "<name>.<n>.corvath-old" beside `file`, n from 1: an
// older one may still be held by a build that has not ended yet.
std::filesystem::path set_aside_path(const std::filesystem::path& file);

// Deletes one file; false when it cannot be deleted (yet).
using RemoveFile = std::function<bool(const std::filesystem::path&)>;

// Removes every set-aside file in `folder` with `remove` (by default a plain
// delete). One still in use (the old build has not quite ended) stays for the
// next start; nothing here fails or throws. Returns how many stay.
std::size_t remove_set_aside(const std::filesystem::path& folder, const RemoveFile& remove = {});

// True when `folder` is `client_root` or lies below it, after links and
// ".." are resolved. Only a program inside the client folder can have been
// set aside by an update, so only there is its folder cleaned: a program run
// from elsewhere leaves that folder as it found it.
bool within_client(const std::filesystem::path& folder, const std::filesystem::path& client_root);

}  // namespace corvath::core
