// One open ZIP archive read through libzip: its members with their names laid
// out as the client archive expects, and each member's data streamed in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const std::vector<ZipMember>& members() const { return members_; }

    // Streams the member's data to its very end through `buf`, so that its
    // CRC-32 is checked. Throws ArchiveCorrupt on a CRC mismatch or a local
    // header that is not there, std::runtime_error on any other failure.
    void read_member(const ZipMember& m, std::vector<char>& buf, const PieceSink& sink);

private:
    zip* za_ = nullptr;
    std::vector<ZipMember> members_;
};

// Layout rules for a decoded name: cut at NUL (implicit in a C string) and
// backslashes counted as "/".
std::string layout_name(const char* decoded);

}  // namespace corvath::core::detail
