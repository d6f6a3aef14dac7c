// The full-client archive: its test and its extraction into the client root.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvath/core/base/progress.h"

namespace corvath::core {

// The file cannot be read as a ZIP archive at all (no end record, a broken
// central directory). The caller deletes it: a new download is the only cure.
class ArchiveUnreadable : public std::runtime_error {
public:
    ArchiveUnreadable() : std::runtime_error("安装包不完整,请重试") {}
};

// A member whose data fails its CRC-32 or whose local header is damaged. The
// archive is kept, the player sees the member's name.
class ArchiveCorrupt : public std::runtime_error {
public:
    explicit ArchiveCorrupt(const std::string& member)
        : std::runtime_error("安装包损坏(" + member + ")"), member_(member) {}
    const std::string& member() const { return member_; }

private:
    std::string member_;
};

// The folder removed from every member name: the single top folder of the file
// members followed by "/", or empty when there are none or several. Names
// without "/" (files at the archive's root) take no part.
std::string member_prefix(const std::vector<std::string>& file_names);

// `name` without `prefix` when it starts with it, else unchanged.
std::string relative_name(const std::string& name, const std::string& prefix);

// Reads every member to its end in central-directory order, checking its
// local header and CRC-32. Throws ArchiveUnreadable, ArchiveCorrupt, or a
// std::runtime_error describing any other read failure.
void test_archive(const std::string& zpath);

// The most that extract_archive into `dest_root` adds to the drive at any
// moment: the members' lengths from the central directory, less the files
// each one replaces by then.
std::uint64_t room_to_extract(const std::string& zpath, const std::string& dest_root);

// Writes the archive's file members into `dest_root`, top folder removed,
// putting "total" (files), "progress" and every fifteenth file a "status" and
// a "detail" on `q`. Members whose names would leave `dest_root` are skipped.
void extract_archive(const std::string& zpath, const std::string& dest_root, ProgressQueue& q);

}  // namespace corvath::core
