// libzip finds a member's data through its local header but compares that
// header with the central directory only for the whole archive at once. The
// archive test needs the check per member, to name the damaged one, so the
// central directory is walked here for each member's local header position.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace corvath::core::detail {

struct CentralRecord {
    std::uint64_t local_offset = 0;
    std::uint16_t method = 0;
    std::string raw_name;  // bytes as stored
};

class LocalHeaders {
public:
    // Throws ArchiveUnreadable when the central directory cannot be walked.
    explicit LocalHeaders(const std::string& path);

    std::size_t size() const { return records_.size(); }

    // True when member `i`'s local header carries its signature and the same
    // name and compression method as its central directory record.
    bool consistent(std::size_t i);

private:
    std::ifstream in_;
    std::vector<CentralRecord> records_;
};

}  // namespace corvath::core::detail
