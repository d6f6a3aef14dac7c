// Client archives that a broken packer or a hostile server could hand over:
// what the archive test says about each, and what extraction leaves in the
// client root. Nothing may land outside it, no link is ever made, and a
// member that cannot be read leaves nothing half-written behind.
#include <zip.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "corvath/core/base/utf8_path.h"
#include "corvath/core/install/archive.h"
#include "temp_dir.h"
#include "zip_fixture.h"

namespace fs = std::filesystem;
using corvath::core::ArchiveCorrupt;
using corvath::core::ArchiveUnreadable;
using corvath::testing::TempDir;

namespace {

// A Unix symbolic link's file type in a member's external attributes (the
// value of S_IFLNK, which Windows headers lack).
constexpr unsigned UNIX_SYMLINK = 0120000u;

using Bytes = std::string;
using Files = std::map<std::string, std::string>;

Bytes load(const fs::path& p) { return corvath::testing::read_file(p); }
// Replaces the whole file, so a shortened archive keeps no tail of the old one.
void store(const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << b;
}

// Counts from zero: nth = 1 is the second match. It searches raw bytes, member data included, so
// test contents must not hold a signature themselves.
std::size_t nth_signature(const Bytes& b, const char* sig, int nth) {
    std::size_t pos = b.find(sig, 0, 4);
    for (int i = 0; i < nth; ++i) pos = b.find(sig, pos + 1, 4);
    // Callers add offsets to the result and write there, so npos must not get out.
    if (pos == Bytes::npos) throw std::runtime_error("signature not found");
    return pos;
}

// The zip format puts one local header before each member's data, then one central record per
// member, then the end record. The nth match of the first two thus belongs to the nth member.
const char* LOCAL = "PK\x03\x04";
const char* CENTRAL = "PK\x01\x02";
const char* END = "PK\x05\x06";

// A member added through libzip with extra settings.
void write_zip(const fs::path& path, const std::function<void(zip_t*)>& fill) {
    int err = 0;
    // libzip takes UTF-8 file names, on Windows too.
    zip_t* za = zip_open(corvath::core::path_utf8(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    // libzip just collects the changes here and writes the file in zip_close.
    fill(za);
    // After a failed close the handle is still valid, so its error text can be read.
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

// Returns the member's index, which the callers need for setting encryption or attributes. The
// last argument of zip_source_buffer is 0, so libzip neither copies nor frees `data`: it must live
// until zip_close, as string literals do.
zip_int64_t add(zip_t* za, const char* name, const char* data) {
    zip_source_t* src = zip_source_buffer(za, data, std::strlen(data), 0);
    zip_int64_t idx = zip_file_add(za, name, src, ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
    return idx;
}

// `corrupt` and `unreadable` each ask for one exception type. `fails` takes a std::runtime_error,
// but not ArchiveUnreadable.
enum class Verdict { passes, corrupt, unreadable, fails };

struct ArchiveCase {
    const char* what;
    std::function<void(const fs::path&)> make;
    Verdict test;
    // What extraction leaves in a root that held {"keep": "mine"}. The
    // installer tests first; extraction alone goes by the central directory.
    Files extracted;
    // Separate from the verdict, because an archive can fail its test and still extract without an
    // error, as the two cases with a wrong local header do.
    bool extraction_throws = false;
};

// For archives turned down before the first member is written. An extraction that throws later may
// leave earlier members, so it needs its own list.
const Files UNTOUCHED{{"keep", "mine"}};

// GoogleTest finds this through the type's namespace and prints the case by its name instead of
// its raw bytes.
void PrintTo(const ArchiveCase& c, std::ostream* os) { *os << c.what; }

class MalformedArchive : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(MalformedArchive, IsJudgedAndExtractedSafely) {
    const ArchiveCase& c = GetParam();
    TempDir tmp;
    fs::path zpath = tmp.path() / "a.zip";
    // Some makers assert inside write_zip; without the wrapper the test would go on with no
    // archive.
    ASSERT_NO_FATAL_FAILURE(c.make(zpath));

    // The verdict does not decide whether extraction runs: it is tried below even on archives that
    // fail their test.
    switch (c.test) {
        case Verdict::passes:
            EXPECT_NO_THROW(corvath::core::test_archive(zpath.string()));
            break;
        case Verdict::corrupt:
            EXPECT_THROW(corvath::core::test_archive(zpath.string()), ArchiveCorrupt);
            break;
        case Verdict::unreadable:
            EXPECT_THROW(corvath::core::test_archive(zpath.string()), ArchiveUnreadable);
            break;
        case Verdict::fails:
            // The two failures are told apart by catch order, the narrower type first. ADD_FAILURE
            // does not throw, so extraction is still checked after it.
            try {
                corvath::core::test_archive(zpath.string());
                ADD_FAILURE() << "the archive passed its test";
            } catch (const ArchiveUnreadable&) {
                ADD_FAILURE() << "a readable archive counted as unreadable";
            } catch (const std::runtime_error&) {
            }
            break;
    }

    // The root sits one level down, so that a member climbing one step out lands in client/, where
    // the last check counts it.
    fs::path root = tmp.path() / "client" / "root";
    tmp.write("client/root/keep", "mine");
    corvath::core::ProgressQueue q;
    if (c.extraction_throws) {
        EXPECT_ANY_THROW(corvath::core::extract_archive(zpath.string(), root.string(), q));
    } else {
        EXPECT_NO_THROW(corvath::core::extract_archive(zpath.string(), root.string(), q));
    }
    // Compares names and contents exactly, so a missing, extra or half-written file fails alike.
    EXPECT_EQ(corvath::testing::files_below(root), c.extracted);
    // The outer count includes the root's own files. With keep and a in the root both are 2; a
    // file beside the root would make it 3 against 2.
    EXPECT_EQ(corvath::testing::files_below(tmp.path() / "client").size(),
              corvath::testing::files_below(root).size())
        << "written beside the root";
}

// Test names take the index, as GoogleTest allows no spaces in them. A case put in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Archive, MalformedArchive,
    ::testing::Values(
        ArchiveCase{"absolute names are skipped",
                    [](const fs::path& p) {
                        // The expected names keep their c/ here, unlike in the cases where every
                        // member name starts with c.
                        corvath::testing::make_zip(
                            p, {{"/tmp/corvath-abs", "no"}, {"c/a", "a"}, {"c/b", "b"}});
                    },
                    Verdict::passes, Files{{"keep", "mine"}, {"c/a", "a"}, {"c/b", "b"}}},
        ArchiveCase{"names that climb out through a backslash are skipped",
                    [](const fs::path& p) {
                        // The name reads c\..\..\evil and has no forward slash, so a check that
                        // splits at "/" alone would not see the climb.
                        corvath::testing::make_zip(p, {{"c\\..\\..\\evil", "no"}, {"c/a", "a"}});
                    },
                    Verdict::passes, Files{{"keep", "mine"}, {"a", "a"}}},
        ArchiveCase{"of two members with one name the later one wins",
                    [](const fs::path& p) {
                        // Made under two names and then renamed in the bytes. Both names are three
                        // long, so no length or offset changes, and the name is patched in the
                        // local header and the central record so that they agree.
                        corvath::testing::make_zip(p, {{"c/a", "first"}, {"c/b", "later"}});
                        corvath::testing::patch_bytes(p, "c/b", "c/a", 1);  // local header
                        corvath::testing::patch_bytes(p, "c/b", "c/a", 0);  // central record
                    },
                    Verdict::passes, Files{{"keep", "mine"}, {"a", "later"}}},
        ArchiveCase{"an encrypted member fails the test and extracts nothing",
                    [](const fs::path& p) {
                        write_zip(p, [](zip_t* za) {
                            add(za, "c/a", "plain");
                            auto idx = add(za, "c/secret", "hidden text");
                            // The password serves for writing; neither the test nor the extraction
                            // below is given one. Extraction still leaves the plain member that
                            // comes first, but no file for the secret one.
                            zip_file_set_encryption(za, static_cast<zip_uint64_t>(idx),
                                                    ZIP_EM_TRAD_PKWARE, "pw");
                        });
                    },
                    Verdict::fails, Files{{"keep", "mine"}, {"a", "plain"}}, true},
        ArchiveCase{
            "a symlink member becomes a plain file holding its target",
            [](const fs::path& p) {
                write_zip(p, [](zip_t* za) {
                    add(za, "c/a", "a");
                    auto idx = add(za, "c/link", "../../../etc/passwd");
                    // For Unix members the upper 16 bits of the attributes hold the file mode:
                    // 0120000 | 0777 is 0xA1FF, shifted to 0xA1FF0000. The link's target is the
                    // member's data.
                    zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(idx), 0,
                                                     ZIP_OPSYS_UNIX, (UNIX_SYMLINK | 0777u) << 16);
                });
            },
            Verdict::passes, Files{{"keep", "mine"}, {"a", "a"}, {"link", "../../../etc/passwd"}}},
        ArchiveCase{"a central directory cut short is unreadable",
                    [](const fs::path& p) {
                        corvath::testing::make_zip(p, {{"c/a", "a"}, {"c/b", "b"}});
                        Bytes b = load(p);
                        std::size_t second = nth_signature(b, CENTRAL, 1);
                        // Keeps the first 10 bytes of the second central record and drops the rest
                        // up to the end record. With 46 fixed bytes and a name of 3, a record of
                        // 49 loses 39, while the end record still counts two members.
                        b.erase(second + 10, nth_signature(b, END, 0) - second - 10);
                        store(p, b);
                    },
                    Verdict::unreadable, UNTOUCHED, true},
        ArchiveCase{"an end record counting more members than there are is unreadable",
                    [](const fs::path& p) {
                        corvath::testing::make_zip(p, {{"c/a", "a"}, {"c/b", "b"}});
                        Bytes b = load(p);
                        std::size_t end = nth_signature(b, END, 0);
                        // Both counts are 16-bit little-endian, so changing the low byte turns 2
                        // into 3. They are raised together so that they agree with each other and
                        // differ just from the directory.
                        b[end + 8] = 3;   // members on this disk
                        b[end + 10] = 3;  // members in all
                        store(p, b);
                    },
                    Verdict::unreadable, UNTOUCHED, true},
        ArchiveCase{"a local header giving another method is corrupt",
                    [](const fs::path& p) {
                        corvath::testing::make_zip(p, {{"c/a", "aaaa"}, {"c/b", "bbbb"}});
                        Bytes b = load(p);
                        // Offset 8 of a local header is the compression method. The second member
                        // is changed and its central record is not, so extraction still gives
                        // "bbbb" although the test must object.
                        b[nth_signature(b, LOCAL, 1) + 8] = 8;  // deflate, the centre says store
                        store(p, b);
                    },
                    Verdict::corrupt, Files{{"keep", "mine"}, {"a", "aaaa"}, {"b", "bbbb"}}},
        ArchiveCase{"a local header giving another name length is corrupt",
                    [](const fs::path& p) {
                        corvath::testing::make_zip(p, {{"c/a", "aaaa"}});
                        Bytes b = load(p);
                        // Offset 26 is the low byte of the name length. The name c/a has 3 bytes,
                        // so 2 contradicts the central record, by which extraction is still
                        // expected to find "aaaa".
                        b[nth_signature(b, LOCAL, 0) + 26] = 2;
                        store(p, b);
                    },
                    Verdict::corrupt, Files{{"keep", "mine"}, {"a", "aaaa"}}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
