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

using PieceSink = std::function<void(const char* data, std::size_t n)>;

class ZipReader {
public:
    // Throws ArchiveUnreadable when the file is not a readable ZIP archive,
    // std::runtime_error when it cannot be opened or read at all.
    explicit ZipReader(const std::string& path);
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Members in central-directory order, 0 to size() - 1. Only one copy of
    // the central directory is kept beside libzip's: the raw records. Names
    // are decoded when asked for.
    std::size_t size() const { return directory_.records().size(); }
    // UTF-8 when the member says so (bit 11) or when its unflagged name is
    // UTF-8 and not plain ASCII, code page 437 otherwise; cut at the first
    // NUL; every "\" turned into "/".
    std::string name(std::size_t i) const;
    // The name ends in "/".
    bool is_dir(std::size_t i) const;
    // The member's length once unpacked, as its central directory record
    // gives it (0 when libzip cannot tell).
    std::uint64_t unpacked_size(std::size_t i) const;

    // The member's local header agrees with its central directory record.
    bool local_header_consistent(std::size_t i) { return directory_.consistent(i); }

    // Streams the member's data to its very end through `buf`, so that its
    // CRC-32 is checked. Throws ArchiveCorrupt on a CRC mismatch or a local
    // header that is not there, std::runtime_error on any other failure.
    void read_member(std::size_t i, std::vector<char>& buf, const PieceSink& sink);

private:
    struct Discard {
        void operator()(zip* za) const;
    };
    std::unique_ptr<zip, Discard> za_;
    std::string path_;
    CentralDirectory directory_;
};

// Whether the member's name is read as UTF-8: it says so, or it does not but
// is UTF-8 and not plain ASCII (Info-ZIP zip on Linux writes such names
// without the flag; a code page 437 name of any length is hardly ever valid
// UTF-8 by chance).
bool name_is_utf8(const CentralRecord& rec);

// The layout rules applied to a decoded name: cut where the raw name holds
// its first NUL, backslashes counted as "/".
std::string layout_name(std::string decoded, const CentralRecord& rec);

}  // namespace corvath::core::detail
