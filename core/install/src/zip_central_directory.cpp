#include "zip_central_directory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "corvath/core/base/utf8_path.h"
#include "corvath/core/install/archive.h"

namespace corvath::core::detail {

namespace {

constexpr std::uint32_t EOCD_SIG = 0x06054b50;
constexpr std::uint32_t ZIP64_LOCATOR_SIG = 0x07064b50;
constexpr std::uint32_t ZIP64_EOCD_SIG = 0x06064b50;
constexpr std::uint32_t CENTRAL_SIG = 0x02014b50;
constexpr std::uint32_t LOCAL_SIG = 0x04034b50;
constexpr std::size_t EOCD_SIZE = 22;
constexpr std::size_t MAX_COMMENT = 0xffff;

std::uint64_t le(const char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

struct DirectoryPlace {
    std::uint64_t entries = 0;
    std::uint64_t offset = 0;
};

// The file ended or its bytes could not be read although they are there: a
// passing failure of the file system (a file held by a virus scanner), not a
// sign that the archive is broken.
[[noreturn]] void read_failed() {
    throw std::runtime_error("读取安装包失败 (the archive could not be read)");
}

// Reads n bytes at the stream's current position `pos`, which lies in a file
// of `size` bytes. Bytes that the archive's own records place past the end
// mean that it is no archive; a short read of bytes that are there is a read
// failure.
void read_exact(std::istream& in, std::uint64_t& pos, std::uint64_t size, char* out,
                std::size_t n) {
    if (pos > size || n > size - pos) throw ArchiveUnreadable();
    in.read(out, static_cast<std::streamsize>(n));
    if (static_cast<std::size_t>(in.gcount()) != n) read_failed();
    pos += n;
}

std::uint64_t stream_size(std::istream& in) {
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    if (!in || end < 0) read_failed();
    return static_cast<std::uint64_t>(end);
}

void read_at(std::istream& in, std::uint64_t pos, std::uint64_t size, char* out, std::size_t n) {
    if (pos > size || n > size - pos) throw ArchiveUnreadable();
    in.clear();
    in.seekg(static_cast<std::streamoff>(pos));
    if (!in) read_failed();
    read_exact(in, pos, size, out, n);
}

DirectoryPlace zip64_place(std::istream& in, std::uint64_t size, std::uint64_t eocd_pos) {
    if (eocd_pos < 20) throw ArchiveUnreadable();
    std::array<char, 20> loc{};
    read_at(in, eocd_pos - 20, size, loc.data(), loc.size());
    if (le(loc.data(), 4) != ZIP64_LOCATOR_SIG) throw ArchiveUnreadable();
    std::array<char, 56> rec{};
    read_at(in, le(loc.data() + 8, 8), size, rec.data(), rec.size());
    if (le(rec.data(), 4) != ZIP64_EOCD_SIG) throw ArchiveUnreadable();
    return {le(rec.data() + 32, 8), le(rec.data() + 48, 8)};
}

DirectoryPlace find_directory(std::istream& in, std::uint64_t size) {
    if (size < EOCD_SIZE) throw ArchiveUnreadable();
    std::uint64_t tail_len = std::min<std::uint64_t>(size, EOCD_SIZE + MAX_COMMENT);
    std::vector<char> tail(tail_len);
    read_at(in, size - tail_len, size, tail.data(), tail.size());
    // The last end record wins, as for every reader that scans from the end.
    for (std::size_t i = tail.size() - EOCD_SIZE + 1; i-- > 0;) {
        if (le(tail.data() + i, 4) != EOCD_SIG) continue;
        const char* e = tail.data() + i;
        DirectoryPlace place{le(e + 10, 2), le(e + 16, 4)};
        if (place.entries == 0xffff || place.offset == 0xffffffff || le(e + 12, 4) == 0xffffffff)
            return zip64_place(in, size, size - tail_len + i);
        return place;
    }
    throw ArchiveUnreadable();
}

// The zip64 extra field holds the 64-bit values whose 32-bit slots are full,
// in a fixed order; only the local header offset is wanted here.
std::uint64_t zip64_offset(const std::string& extra, bool usize_full, bool csize_full) {
    std::size_t pos = 0;
    while (pos + 4 <= extra.size()) {
        auto id = le(extra.data() + pos, 2);
        auto len = static_cast<std::size_t>(le(extra.data() + pos + 2, 2));
        std::size_t at = pos + 4 + (usize_full ? 8 : 0) + (csize_full ? 8 : 0);
        if (id == 0x0001 && at + 8 <= pos + 4 + len && at + 8 <= extra.size())
            return le(extra.data() + at, 8);
        pos += 4 + len;
    }
    throw ArchiveUnreadable();
}

CentralRecord read_record(std::istream& in, std::uint64_t& pos, std::uint64_t size) {
    std::array<char, 46> h{};
    read_exact(in, pos, size, h.data(), h.size());
    if (le(h.data(), 4) != CENTRAL_SIG) throw ArchiveUnreadable();
    CentralRecord rec;
    rec.utf8 = (le(h.data() + 8, 2) & 0x0800) != 0;
    rec.method = static_cast<std::uint16_t>(le(h.data() + 10, 2));
    rec.raw_name.resize(le(h.data() + 28, 2));
    std::string extra(le(h.data() + 30, 2), '\0');
    // The comment is read and dropped, so that a failure to read it is seen.
    std::string comment(le(h.data() + 32, 2), '\0');
    read_exact(in, pos, size, rec.raw_name.data(), rec.raw_name.size());
    read_exact(in, pos, size, extra.data(), extra.size());
    read_exact(in, pos, size, comment.data(), comment.size());
    rec.local_offset = le(h.data() + 42, 4);
    if (rec.local_offset == 0xffffffff)
        rec.local_offset = zip64_offset(extra, le(h.data() + 24, 4) == 0xffffffff,
                                        le(h.data() + 20, 4) == 0xffffffff);
    return rec;
}

}  // namespace

CentralDirectory::CentralDirectory(const std::string& path)
    : CentralDirectory(std::make_unique<std::ifstream>(utf8_path(path), std::ios::binary)) {}

CentralDirectory::CentralDirectory(std::unique_ptr<std::istream> in) : in_(std::move(in)) {
    std::istream& s = *in_;
    // The file was there a moment ago for libzip: failing to open it now is
    // the file system's doing, not the archive's.
    if (!s) read_failed();
    const std::uint64_t size = stream_size(s);
    DirectoryPlace place = find_directory(s, size);
    if (place.offset > size) throw ArchiveUnreadable();
    s.clear();
    s.seekg(static_cast<std::streamoff>(place.offset));
    if (!s) read_failed();
    std::uint64_t pos = place.offset;
    records_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(place.entries, 1u << 20)));
    for (std::uint64_t i = 0; i < place.entries; ++i) records_.push_back(read_record(s, pos, size));
    records_.shrink_to_fit();
}

bool CentralDirectory::consistent(std::size_t i) {
    const CentralRecord& rec = records_.at(i);
    std::istream& in = *in_;
    std::array<char, 30> h{};
    in.clear();
    in.seekg(static_cast<std::streamoff>(rec.local_offset));
    in.read(h.data(), h.size());
    if (in.gcount() != 30 || le(h.data(), 4) != LOCAL_SIG) return false;
    if (le(h.data() + 8, 2) != rec.method || le(h.data() + 26, 2) != rec.raw_name.size())
        return false;
    std::string name(rec.raw_name.size(), '\0');
    in.read(name.data(), static_cast<std::streamsize>(name.size()));
    return in.gcount() == static_cast<std::streamsize>(name.size()) && name == rec.raw_name;
}

}  // namespace corvath::core::detail
