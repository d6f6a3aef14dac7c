/*
 * Pairs two views of one archive by member index: libzip's handle, which unpacks, and the raw
 * central directory records, which keep the stored name bytes. A member's raw record decides how
 * its name is decoded, then the layout rules are applied to the result. Directory detection and
 * the error messages of member reads build on that finished name.
 */
#include "zip_reader.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "corvath/core/install/archive.h"
#include "corvath/text/text.h"

namespace corvath::core::detail {

namespace {

std::string error_text(zip_error_t* err) { return zip_error_strerror(err); }

// For zip_open, which leaves only a code and no archive to ask. The text is copied out before
// zip_error_fini frees it.
std::string error_text(int code) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    return text;
}

struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

namespace {

// Steps over continuation bytes (10xxxxxx), so a cut never splits a character: 2 characters of
// "aéb" are 3 bytes. A shorter string gives its whole length.
std::size_t utf8_prefix_bytes(const std::string& s, std::size_t chars) {
    std::size_t pos = 0;
    for (std::size_t c = 0; c < chars && pos < s.size(); ++c) {
        ++pos;
        while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) ++pos;
    }
    return pos;
}

}  // namespace

bool name_is_utf8(const CentralRecord& rec) {
    if (rec.utf8) return true;
    // Without a NUL, find returns npos and min picks the full size.
    const std::string_view raw(rec.raw_name.data(),
                               std::min(rec.raw_name.find('\0'), rec.raw_name.size()));
    const bool ascii = std::all_of(raw.begin(), raw.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return !ascii && text::is_utf8(raw);
}

std::string layout_name(std::string decoded, const CentralRecord& rec) {
    std::size_t nul = rec.raw_name.find('\0');
    // Raw 82 61 00 62 has its NUL at 2; decoded from code page 437 it starts "éa", so the cut
    // falls at byte 3, not 2.
    if (nul != std::string::npos) {
        // UTF-8 names come through byte for byte, code page 437 names as one
        // character per raw byte.
        decoded.resize(name_is_utf8(rec) ? std::min(nul, decoded.size())
                                         : utf8_prefix_bytes(decoded, nul));
    }
    std::replace(decoded.begin(), decoded.end(), '\\', '/');
    return decoded;
}

namespace {

zip_t* open_zip(const std::string& path) {
    int code = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (za != nullptr) return za;
    if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS) throw ArchiveUnreadable();
    throw std::runtime_error(path + ": " + error_text(code));
}

}  // namespace

// The members are built in declaration order, so libzip judges the file first; if the directory
// then throws, za_ is still discarded.
ZipReader::ZipReader(const std::string& path) : za_(open_zip(path)), path_(path), directory_(path) {
    zip_int64_t count = zip_get_num_entries(za_.get(), 0);
    // With differing counts, an index could pair a member with another's record.
    if (static_cast<std::uint64_t>(count) != directory_.records().size()) throw ArchiveUnreadable();
}

std::string ZipReader::name(std::size_t i) const {
    const CentralRecord& rec = directory_.records().at(i);
    if (name_is_utf8(rec)) return layout_name(rec.raw_name, rec);
    // Strict mode decodes exactly by the UTF-8 flag: CP437 when it is clear.
    const char* decoded = zip_get_name(za_.get(), i, ZIP_FL_ENC_STRICT);
    if (decoded == nullptr)
        throw std::runtime_error(path_ + ": " + error_text(zip_get_error(za_.get())));
    return layout_name(decoded, rec);
}

bool ZipReader::is_dir(std::size_t i) const {
    const std::string n = name(i);
    return !n.empty() && n.back() == '/';
}

// Closes without writing anything back.
void ZipReader::Discard::operator()(zip* za) const { zip_discard(za); }

void ZipReader::read_member(std::size_t i, std::vector<char>& buf, const PieceSink& sink) {
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(za_.get(), i, 0));
    if (!file) {
        int code = zip_error_code_zip(zip_get_error(za_.get()));
        // A missing local header signature is how libzip sees a damaged one.
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS) throw ArchiveCorrupt(name(i));
        throw std::runtime_error(name(i) + ": " + error_text(zip_get_error(za_.get())));
    }
    for (;;) {
        // `buf` must not be empty: a read of zero bytes would pass for the end. The sink gets
        // pieces before the CRC-32 is known, so the data counts as whole only once this method
        // returns.
        zip_int64_t n = zip_fread(file.get(), buf.data(), buf.size());
        if (n == 0) return;  // the CRC-32 was checked on the way to the end
        if (n < 0) {
            zip_error_t* err = zip_file_get_error(file.get());
            if (zip_error_code_zip(err) == ZIP_ER_CRC) throw ArchiveCorrupt(name(i));
            throw std::runtime_error(name(i) + ": " + error_text(err));
        }
        sink(buf.data(), static_cast<std::size_t>(n));
    }
}

std::uint64_t ZipReader::unpacked_size(std::size_t i) const {
    zip_stat_t st;
    zip_stat_init(&st);
    // A successful call may still leave the size unset, hence the check of the valid mask.
    if (zip_stat_index(za_.get(), i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return 0;
    return st.size;
}

}  // namespace corvath::core::detail
