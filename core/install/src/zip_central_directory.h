// What libzip keeps to itself about each member: its raw name bytes (libzip
// turns a NUL inside a name into a space), its UTF-8 flag, and where its local
// header lies. libzip compares local headers with the central directory only
// for the whole archive at once; the archive test needs that check per member
// to name the damaged one.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace corvath::core::detail {

struct CentralRecord {
    std::uint64_t local_offset = 0;
    std::uint16_t method = 0;
    bool utf8 = false;     // general purpose flag bit 11
    std::string raw_name;  // bytes as stored
};

class CentralDirectory {
public:
    // Throws ArchiveUnreadable when the central directory cannot be walked.
    explicit CentralDirectory(const std::string& path);
    // The same over an open stream (tests read through failing streams).
    explicit CentralDirectory(std::unique_ptr<std::istream> in);

    const std::vector<CentralRecord>& records() const { return records_; }

    // True when member `i`'s local header carries its signature and the same
    // name and compression method as its central directory record.
    bool consistent(std::size_t i);

private:
    std::unique_ptr<std::istream> in_;
    std::vector<CentralRecord> records_;
};

}  // namespace corvath::core::detail
