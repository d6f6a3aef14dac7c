/*
 * Writes archives with libzip from a list of entries, then edits the finished files byte by byte
 * for what libzip won't produce itself. make_zip adds the entries and closes the archive, which is
 * when libzip writes the file, so clear_utf8_flags can run only after that. It and patch_bytes
 * both read the whole file, change bytes without changing its length and write it back, so the
 * offsets stored in the archive stay right.
 */
#include "zip_fixture.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <stdexcept>

#include "corvath/core/base/utf8_path.h"
#include "corvath/text/text.h"
#include "temp_dir.h"

namespace corvath::testing {

namespace {

void check(bool ok, zip_t* za, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + zip_strerror(za));
}

// libzip refuses to store a UTF-8 name without the flag, so such names are
// stored with it and have it cleared afterwards.
bool store_as_utf8(const ZipEntry& e) { return e.utf8 || text::is_utf8(e.name); }

// Little-endian, built from the highest byte down: the bytes 2C 01 give (0x01 << 8) | 0x2C = 300.
// The cast keeps bytes above 127 from being sign-extended.
std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// Clears bit 11 of the named members' flags in both their headers, as a
// packer that writes UTF-8 names without saying so would have stored them.
void clear_utf8_flags(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
    std::string b = read_file(path);
    // Searched from the end, where the end record stands, as member data could hold the same four
    // bytes. The record gives the central directory's offset at 16 and its entry count at 10.
    std::size_t eocd = b.rfind(std::string("PK\x05\x06", 4));
    std::size_t pos = le(b, eocd + 16, 4);
    for (std::uint32_t n = le(b, eocd + 10, 2); n > 0; --n) {
        const std::size_t name_len = le(b, pos + 28, 2);
        const std::string name = b.substr(pos + 46, name_len);
        for (const auto& e : entries) {
            if (e.name != name || e.utf8 || !store_as_utf8(e)) continue;
            // The flags are a little-endian pair at offset 8 here and at 6 in the local header, so
            // bit 11 is 0x08 of the byte after.
            b[pos + 9] = static_cast<char>(b[pos + 9] & ~0x08);
            b[le(b, pos + 42, 4) + 7] = static_cast<char>(b[le(b, pos + 42, 4) + 7] & ~0x08);
        }
        pos += 46 + name_len + le(b, pos + 30, 2) + le(b, pos + 32, 2);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << b;
}

void add_entry(zip_t* za, const ZipEntry& e) {
    zip_flags_t enc = store_as_utf8(e) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_CP437;
    if (e.dir) {
        check(zip_dir_add(za, e.name.c_str(), enc) >= 0, za, "zip_dir_add");
        return;
    }
    // The 0 leaves the buffer with the caller. libzip reads it only in zip_close, so the entries
    // must live until then.
    zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
    check(src != nullptr, za, "zip_source_buffer");
    zip_int64_t idx = zip_file_add(za, e.name.c_str(), src, enc);
    // The archive owns the source only once zip_file_add succeeds.
    if (idx < 0) zip_source_free(src);
    check(idx >= 0, za, "zip_file_add");
    auto method = e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
    check(zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), method, 0) == 0, za,
          "zip_set_file_compression");
}

}  // namespace

void make_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
    int err = 0;
    // libzip takes UTF-8 file names, on Windows too.
    zip_t* za = zip_open(corvath::core::path_utf8(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (za == nullptr) throw std::runtime_error("zip_open failed: " + std::to_string(err));
    try {
        for (const auto& e : entries) add_entry(za, e);
    } catch (...) {
        zip_discard(za);
        throw;
    }
    if (zip_close(za) != 0) {
        std::string why = zip_strerror(za);
        zip_discard(za);
        throw std::runtime_error("zip_close: " + why);
    }
    clear_utf8_flags(path, entries);
}

void patch_bytes(const std::filesystem::path& path, std::string_view from, std::string_view to,
                 int nth) {
    ASSERT_EQ(from.size(), to.size());
    std::string bytes = read_file(path);
    std::size_t pos = bytes.find(from);
    for (int i = 0; i < nth && pos != std::string::npos; ++i) pos = bytes.find(from, pos + 1);
    ASSERT_NE(pos, std::string::npos) << "no occurrence " << nth << " of the bytes to patch";
    bytes.replace(pos, to.size(), to);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<core::ProgressMessage> drain(core::ProgressQueue& q) {
    std::vector<core::ProgressMessage> out;
    while (auto m = q.try_pop()) out.push_back(std::move(*m));
    return out;
}

}  // namespace corvath::testing
