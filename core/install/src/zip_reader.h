// One open ZIP archive read through libzip: its members with their names laid
// out as the client archive expects, and each member's data streamed in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zip_central_directory.h"

struct zip;

namespace corvath::core::detail {

struct ZipMember {
    std::uint64_t index = 0;
    // UTF-8 when the member says so (bit 11), code page 437 otherwise; cut at
    // the first NUL; every "\" turned into "/".
    std::string name;
    bool is_dir = false;  // the name ends in "/"
};

using PieceSink = std::function<void(const char* data, std::size_t n)>;

class ZipReader {
public:
    // Throws ArchiveUnreadable when the file is not a readable ZIP archive,
    // std::runtime_error when it cannot be opened or read at all.
    explicit ZipReader(const std::string& path);
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const std::vector<ZipMember>& members() const { return members_; }

    // The member's local header agrees with its central directory record.
    bool local_header_consistent(const ZipMember& m) {
        return directory_.consistent(static_cast<std::size_t>(m.index));
    }

    // Streams the member's data to its very end through `buf`, so that its
    // CRC-32 is checked. Throws ArchiveCorrupt on a CRC mismatch or a local
    // header that is not there, std::runtime_error on any other failure.
    void read_member(const ZipMember& m, std::vector<char>& buf, const PieceSink& sink);

private:
    struct Discard {
        void operator()(zip* za) const;
    };
    std::unique_ptr<zip, Discard> za_;
    CentralDirectory directory_;
    std::vector<ZipMember> members_;
};

// The layout rules applied to a name as libzip decoded it: cut where the raw
// name holds its first NUL, backslashes counted as "/".
std::string layout_name(std::string decoded, const CentralRecord& rec);

}  // namespace corvath::core::detail
