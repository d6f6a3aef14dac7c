// Small ZIP archives written by the tests themselves, and the byte surgery
// that damages them the way a bad download or a broken packer would.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "corvath/core/base/progress.h"

namespace corvath::testing {

struct ZipEntry {
    std::string name;
    std::string data;
    bool dir = false;
    // Names with bytes above 127 are stored as they stand and without the
    // UTF-8 flag unless `utf8` is set.
    bool utf8 = false;
    bool deflate = false;
};

void make_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

// Replaces the `nth` occurrence (0-based) of `from` in the file by `to`, which
// must have the same length. Fails the test when it is not there.
void patch_bytes(const std::filesystem::path& path, std::string_view from, std::string_view to,
                 int nth = 0);

// Everything on the queue, in order.
std::vector<core::ProgressMessage> drain(core::ProgressQueue& q);

}  // namespace corvath::testing
