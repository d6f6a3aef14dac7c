/*
 * Checks how zip archives are unpacked, measured and tested for damage. Most tests build a small
 * archive in a temporary folder, some then patch its bytes, and the code under test runs on the
 * result. What counts is the files left below the root, the messages in the progress queue or the
 * type of the exception. ArchiveCorrupt names a damaged member, ArchiveUnreadable means the file
 * is no archive, and other failures arrive as a plain std::runtime_error. Patching has to follow
 * the building of the archive, so that the stored checksums still describe the undamaged data.
 */
#include "corvath/core/install/archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <streambuf>

#include "corvath/core/base/utf8_path.h"
#include "member_test.h"
#include "temp_dir.h"
#include "zip_central_directory.h"
#include "zip_fixture.h"

namespace fs = std::filesystem;
using corvath::core::ArchiveCorrupt;
using corvath::core::ArchiveUnreadable;
using corvath::core::ProgressMessage;
using corvath::core::ProgressQueue;
using corvath::testing::files_below;
using corvath::testing::TempDir;
using corvath::testing::ZipEntry;

namespace {

// One archive and the files it must unpack to, as relative path and content. The whole tree is
// compared, so a file too many fails as much as a missing one.
struct LayoutCase {
    const char* what;
    std::vector<ZipEntry> entries;
    std::map<std::string, std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LayoutCase; without it a failing case is not shown by its description.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }

class ExtractLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ExtractLayout, PlacesMembersUnderTheClientRoot) {
    TempDir tmp;
    fs::path zpath = tmp.path() / "a.zip";
    corvath::testing::make_zip(zpath, GetParam().entries);
    fs::path dest = tmp.path() / "root";
    fs::create_directories(dest);
    ProgressQueue q;
    corvath::core::extract_archive(zpath.string(), dest.string(), q);
    EXPECT_EQ(files_below(dest), GetParam().expected);
}

const std::string CP437_E = "caf\x82.txt";  // "é" is 0x82 in code page 437

// A top folder is dropped only when it is the sole one; a file at the root, like readme.txt, does
// not count against it. Names are resolved before they are judged: "top/sub/../ok" becomes
// "top/ok" and lands as "ok", while "top/../../evil" leaves the root and is skipped. The cases are
// named by index because a test name may hold only letters, digits and underscores, which the
// descriptions do not keep to.
INSTANTIATE_TEST_SUITE_P(
    Archive, ExtractLayout,
    ::testing::Values(
        LayoutCase{
            "one top folder removed, a root file keeps its name",
            {{"client/", "", true},
             {"client/element/elementclient.exe", "exe"},
             {"client/data/a.pck", "pck", false, false, true},
             {"readme.txt", "hi"}},
            {{"element/elementclient.exe", "exe"}, {"data/a.pck", "pck"}, {"readme.txt", "hi"}}},
        LayoutCase{
            "two top folders kept", {{"a/x", "1"}, {"b/y", "2"}}, {{"a/x", "1"}, {"b/y", "2"}}},
        LayoutCase{"a lone element folder is removed as well",
                   {{"element/elementclient.exe", "exe"}, {"element/cfg/b.ini", "b"}},
                   {{"elementclient.exe", "exe"}, {"cfg/b.ini", "b"}}},
        LayoutCase{"backslashes count as folder separators",
                   {{"client\\element\\x.dll", "x"}, {"client/y", "y"}},
                   {{"element/x.dll", "x"}, {"y", "y"}}},
        LayoutCase{"names that climb out are skipped",
                   {{"top/../../evil", "no"}, {"top/sub/../ok", "ok"}, {"top/in", "in"}},
                   {{"ok", "ok"}, {"in", "in"}}},
        LayoutCase{"the root itself and the engine's own names are skipped",
                   {{"top/.", "no"},
                    {"top/sub/..", "no"},
                    {"top/_corvath_manifest_serials.json", "no"},
                    {"top/_corvath_client.zip", "no"},
                    {"top/sub/a.pck.part", "no"},
                    {"top/in", "in"}},
                   {{"in", "in"}}},
        LayoutCase{"code page 437 without the UTF-8 flag, UTF-8 with it",
                   {{CP437_E, "a"}, {"客户端.txt", "b", false, true}},
                   {{"café.txt", "a"}, {"客户端.txt", "b"}}},
        // Info-ZIP zip on Linux stores UTF-8 names without the flag.
        LayoutCase{"unflagged names that are UTF-8 and not ASCII are read as UTF-8",
                   {{"数据/说明.txt", "a"}, {"top/" + CP437_E, "b"}, {"top/plain.txt", "c"}},
                   {{"数据/说明.txt", "a"}, {"top/café.txt", "b"}, {"top/plain.txt", "c"}}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Archive, NameIsCutAtNul) {
    TempDir tmp;
    fs::path zpath = tmp.path() / "a.zip";
    // Code page 437 name: the cut counts characters, not UTF-8 bytes.
    corvath::testing::make_zip(zpath, {{"dir/caf\x82X.txt", "data"}});
    // The name stands in the local header and again in the central directory. The first patch
    // changes the earliest match, which makes the second copy the earliest one left for the same
    // call. The 'X' is replaced byte for byte, so offsets and name lengths still hold, and the
    // explicit length 2 keeps the nul in the replacement.
    corvath::testing::patch_bytes(zpath, "\x82X", std::string("\x82\0", 2), 0);
    corvath::testing::patch_bytes(zpath, "\x82X", std::string("\x82\0", 2), 0);
    ProgressQueue q;
    corvath::core::test_archive(zpath.string());
    corvath::core::extract_archive(zpath.string(), (tmp.path() / "root").string(), q);
    // "dir/caf\x82", a nul and ".txt" is cut to "dir/café", and the lone top folder is then
    // removed.
    EXPECT_EQ(files_below(tmp.path() / "root"),
              (std::map<std::string, std::string>{{"café", "data"}}));
}

TEST(Archive, ReplacesExistingFilesAndLeavesOthersAlone) {
    TempDir tmp;
    // The old content is longer than the new on purpose: writing over it without cutting the file
    // would leave its tail behind "new".
    tmp.write("root/element/elementclient.exe", "an older and longer executable");
    tmp.write("root/keep.cfg", "mine");
    fs::path zpath = tmp.path() / "a.zip";
    corvath::testing::make_zip(zpath, {{"c/element/elementclient.exe", "new"}, {"c/b", "b"}});
    ProgressQueue q;
    corvath::core::extract_archive(zpath.string(), (tmp.path() / "root").string(), q);
    EXPECT_EQ(files_below(tmp.path() / "root"),
              (std::map<std::string, std::string>{
                  {"element/elementclient.exe", "new"}, {"b", "b"}, {"keep.cfg", "mine"}}));
}

#ifndef _WIN32  // symbolic links need a privilege on Windows, and Wine has none
// A member's temporary name planted as a link to a file elsewhere: the
// member is written to a file of its own and the link's target stays.
TEST(Archive, MemberIsNeverWrittenThroughALinkUnderItsTemporaryName) {
    TempDir tmp;
    TempDir outside;
    // The target lies in a second temporary folder, so no write below the root can reach it except
    // through the link.
    const fs::path victim = outside.write("victim", "precious");
    fs::create_directories(tmp.path() / "root" / "element");
    fs::create_symlink(victim, tmp.path() / "root" / "element" / "x.dll.unzipping");
    fs::path zpath = tmp.path() / "a.zip";
    corvath::testing::make_zip(zpath, {{"c/element/x.dll", "new"}, {"c/b", "b"}});
    ProgressQueue q;
    corvath::core::extract_archive(zpath.string(), (tmp.path() / "root").string(), q);
    EXPECT_EQ(corvath::testing::read_file(victim), "precious");
    // The member must arrive under its own name with the new content, and the planted name must
    // not show up beside it.
    EXPECT_EQ(files_below(tmp.path() / "root"),
              (std::map<std::string, std::string>{{"element/x.dll", "new"}, {"b", "b"}}));
}
#endif

// A client folder deep enough, with Chinese and spaces in its names, that
// the members' paths pass 260 characters: unpacking still reaches it, and
// measuring what it will take too.
TEST(Archive, UnpacksIntoAFolderPast260Characters) {
    TempDir tmp;
    fs::path root = tmp.path();
    while (root.native().size() < 280) root /= fs::path(u8"游戏 客户端 a long folder name");
    // The archive itself keeps a short path; only the destination is long, so a failure here
    // points at the handling of the root.
    fs::path zpath = tmp.path() / "a.zip";
    corvath::testing::make_zip(zpath, {{"c/element/elementclient.exe", "exe"},
                                       {"c/element/data/models/a long member name.pck", "pck"}});
    // The folder names hold Chinese, so the paths are passed on as UTF-8. string() would give the
    // platform's narrow encoding, which need not be UTF-8 on Windows.
    const std::string root_text = corvath::core::path_utf8(root);
    // "exe" and "pck" take 3 + 3 = 6 bytes. The root has not been created yet at this point, and
    // measuring has to cope with that.
    EXPECT_EQ(corvath::core::room_to_extract(corvath::core::path_utf8(zpath), root_text), 6u);
    ProgressQueue q;
    corvath::core::extract_archive(corvath::core::path_utf8(zpath), root_text, q);
    // Guards the premise: should the path ever come out shorter, the comparison below would pass
    // without testing a long one.
    ASSERT_GT((root / "element/data/models/a long member name.pck").native().size(), 260u);
    EXPECT_EQ(files_below(root), (std::map<std::string, std::string>{
                                     {"element/elementclient.exe", "exe"},
                                     {"element/data/models/a long member name.pck", "pck"}}));
}

// Measuring takes the members unpacking takes and no others: a skipped
// member counted here asks for room the install never uses, and one named
// like the archive beside it would count as replacing it.
TEST(Archive, MeasuresOnlyTheMembersItUnpacks) {
    TempDir tmp;
    // As long as the member of the same name, but made of 'z' where the member has 'o', so the
    // last check can tell whether the file was overwritten.
    const std::string archive_beside(5000, 'z');
    tmp.write("root/_corvath_client.zip", archive_beside);
    fs::path zpath = tmp.path() / "a.zip";
    corvath::testing::make_zip(zpath, {{"top/_corvath_client.zip", std::string(5000, 'o')},
                                       {"top/sub/a.pck.part", std::string(300, 'p')},
                                       {"top/../../evil", std::string(700, 'e')},
                                       {"top/in", "in"}});
    const fs::path root = tmp.path() / "root";
    // Only "in" counts, with its 2 bytes; the 5000, 300 and 700 bytes of the other members are
    // skipped.
    EXPECT_EQ(corvath::core::room_to_extract(zpath.string(), root.string()), 2u);
    ProgressQueue q;
    corvath::core::extract_archive(zpath.string(), root.string(), q);
    EXPECT_EQ(files_below(root), (std::map<std::string, std::string>{
                                     {"_corvath_client.zip", archive_beside}, {"in", "in"}}));
}

// A member that fails while it is written (damaged data here; a full disk or
// a kill alike) must leave the file it replaces as it was, with nothing
// half-written in its place and no temporary file behind.
TEST(Archive, AFailedMemberLeavesItsTargetAsItWas) {
    TempDir tmp;
    tmp.write("root/element/a.dll", "the old library");
    fs::path zpath = tmp.path() / "a.zip";
    corvath::testing::make_zip(zpath,
                               {{"c/element/a.dll", std::string(300000, 'n')}, {"c/b", "b"}});
    // The member is stored uncompressed, so its data can be found in the archive as it is. One
    // changed byte leaves the length right, and the checksum can show the mismatch only once all
    // 300000 bytes have been read.
    corvath::testing::patch_bytes(zpath, "nnnnnnnnnnnnnnnn", "nnnnnnnnnnnnnnnX", 2000);
    ProgressQueue q;
    EXPECT_THROW(corvath::core::extract_archive(zpath.string(), (tmp.path() / "root").string(), q),
                 std::runtime_error);
    // "b" is missing from the expected files as well: unpacking ends at the first member that
    // fails and does not go on to the next.
    EXPECT_EQ(files_below(tmp.path() / "root"),
              (std::map<std::string, std::string>{{"element/a.dll", "the old library"}}));
}

// Unpacks the entries into a fresh folder and returns the progress messages in the order they were
// sent. The queue is drained after unpacking has returned, so the list is complete.
std::vector<ProgressMessage> extract_records(const std::vector<ZipEntry>& entries) {
    TempDir tmp;
    fs::path zpath = tmp.path() / "a.zip";
    corvath::testing::make_zip(zpath, entries);
    ProgressQueue q;
    corvath::core::extract_archive(zpath.string(), (tmp.path() / "root").string(), q);
    return corvath::testing::drain(q);
}

// With 31 files the last one is not a multiple of fifteen, so the closing message is told apart
// from the regular ones at 15 and 30.
TEST(ArchiveRecords, StatusAndDetailEveryFifteenFilesAndAtTheEnd) {
    std::vector<ZipEntry> entries{{"c/", "", true}};
    for (int i = 1; i <= 31; ++i) entries.push_back({"c/f" + std::to_string(i), "x"});
    auto records = extract_records(entries);

    // The archive has 32 entries, but the folder "c/" is not a file and stays out of the total.
    std::vector<ProgressMessage> expected{ProgressMessage::total(31)};
    for (std::uint64_t i = 1; i <= 31; ++i) {
        expected.push_back(ProgressMessage::progress(i));
        // Order matters in the comparison: the count comes first, then the status, then the file's
        // name without the removed top folder, as in "f15".
        if (i == 15 || i == 30 || i == 31) {
            expected.push_back(
                ProgressMessage::status("正在解压客户端… " + std::to_string(i) + "/31"));
            expected.push_back(ProgressMessage::detail("f" + std::to_string(i)));
        }
    }
    EXPECT_EQ(records, expected);
}

// The total is sent with the skipped member still in it, so the count ends at 1 of 2. No status or
// detail is expected, as 1 is neither a fifteenth file nor the total.
TEST(ArchiveRecords, SkippedNameLeavesTheCountBelowTheTotal) {
    auto records = extract_records({{"t/a", "1"}, {"t/../../x", "2"}});
    EXPECT_EQ(records, (std::vector<ProgressMessage>{ProgressMessage::total(2),
                                                     ProgressMessage::progress(1)}));
}

// With no files at all the total is announced as 1 and not 0.
TEST(ArchiveRecords, DirectoriesOnlyGiveTotalOneAndNoProgress) {
    auto records = extract_records({{"a/", "", true}, {"a/b/", "", true}});
    EXPECT_EQ(records, std::vector<ProgressMessage>{ProgressMessage::total(1)});
}

// ---- the archive test ----

fs::path good_archive(const TempDir& tmp) {
    fs::path zpath = tmp.path() / "a.zip";
    // Two stored members and a compressed one. The damage cases search for these names and texts
    // byte by byte, so a change here has to be carried over to them.
    corvath::testing::make_zip(zpath,
                               {{"c/first.txt", "first member"},
                                {"c/second.txt", "hello world, stored"},
                                {"c/third.bin", std::string(200000, 'z'), false, false, true}});
    return zpath;
}

TEST(ArchiveTest, AcceptsASoundArchive) {
    TempDir tmp;
    EXPECT_NO_THROW(corvath::core::test_archive(good_archive(tmp).string()));
}

// The bytes to look for, their replacement, which match to change, counted from 0, and the member
// the error must name. Both strings have the same length, so that everything behind them keeps its
// offset.
struct DamageCase {
    const char* what;
    std::string from, to;
    int nth;
    std::string member;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.what; }

class ArchiveDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(ArchiveDamage, NamesTheFirstBadMember) {
    TempDir tmp;
    fs::path zpath = good_archive(tmp);
    corvath::testing::patch_bytes(zpath, GetParam().from, GetParam().to, GetParam().nth);
    try {
        corvath::core::test_archive(zpath.string());
        FAIL() << "damage not found";
    } catch (const ArchiveCorrupt& e) {
        EXPECT_EQ(e.member(), GetParam().member);
        // The whole message is compared, so its wording and the member's name in it are part of
        // what is promised to the caller.
        EXPECT_EQ(std::string(e.what()), "安装包损坏(" + GetParam().member + ")");
    }
    // The check only reports: a damaged archive must still be there afterwards.
    EXPECT_TRUE(fs::exists(zpath));
}

// In the second case match 0 is the local header, which lies ahead of the central directory; the
// directory keeps the right name, and that is the one reported. In the third case match 1 picks
// the second member's header.
INSTANTIATE_TEST_SUITE_P(Archive, ArchiveDamage,
                         ::testing::Values(
                             // The data of a stored member changed: only its CRC-32 can tell.
                             DamageCase{"data", "hello world", "hellO world", 0, "c/second.txt"},
                             // The local header names another file; reading would still work.
                             DamageCase{"local name", "c/second.txt", "c/secund.txt", 0,
                                        "c/second.txt"},
                             // The local header signature of the second member is gone.
                             DamageCase{"local signature", std::string("PK\x03\x04\x0a", 5),
                                        std::string("PX\x03\x04\x0a", 5), 1, "c/second.txt"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ArchiveTest, OfTwoBadMembersTheFirstIsNamed) {
    TempDir tmp;
    fs::path zpath = tmp.path() / "a.zip";
    std::vector<ZipEntry> entries;
    // Adding 100 gives each payload three digits, so "number 137" occurs in m37 alone and "number
    // 112" in m12 alone.
    for (int i = 0; i < 40; ++i)
        entries.push_back({"c/m" + std::to_string(i), "payload number " + std::to_string(i + 100)});
    corvath::testing::make_zip(zpath, entries);
    // The later member is damaged first, so neither the order of the patches nor the last damage
    // made can decide which one is named.
    corvath::testing::patch_bytes(zpath, "number 137", "number 1X7");
    corvath::testing::patch_bytes(zpath, "number 112", "number 1X2");
    try {
        corvath::core::test_archive(zpath.string());
        FAIL() << "damage not found";
    } catch (const ArchiveCorrupt& e) {
        EXPECT_EQ(e.member(), "c/m12");
    }
}

TEST(ArchiveTest, RefusesWhatIsNotAnArchive) {
    TempDir tmp;
    fs::path html = tmp.write("page.zip", "<html><body>维护中</body></html>");
    fs::path empty = tmp.write("empty.zip", "");
    fs::path cut = good_archive(tmp);
    // An end record without a comment takes 22 bytes, so cutting 30 removes it whole. The front of
    // the file still looks like a zip, which must not be enough.
    fs::resize_file(cut, fs::file_size(cut) - 30);  // the end record is gone
    for (const auto& p : {html, empty, cut})
        EXPECT_THROW(corvath::core::test_archive(p.string()), ArchiveUnreadable) << p;
}

TEST(ArchiveTest, OtherReadFailuresCarryTheirOwnDescription) {
    TempDir tmp;
    fs::path zpath = tmp.path() / "a.zip";
    corvath::testing::make_zip(zpath, {{"c/a", std::string(100000, 'q'), false, false, true}});
    // Break the deflate stream right after its start.
    std::string bytes = corvath::testing::read_file(zpath);
    // The first "c/a" is the name in the local header, and the member's data begins right behind
    // it.
    std::size_t data = bytes.find("c/a") + 3;
    // Deflate reads the lowest bits first: FF sets the final-block bit and gives block type 3,
    // which is reserved, so decoding fails at once and never gets as far as a checksum.
    bytes[data] = '\xff';
    bytes[data + 1] = '\xff';
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // the archive is opened again.
    std::ofstream(zpath, std::ios::binary | std::ios::trunc) << bytes;
    try {
        corvath::core::test_archive(zpath.string());
        FAIL() << "broken stream accepted";
    } catch (const ArchiveCorrupt&) {
        // Handlers are tried in order, so the specific type has to stand ahead of
        // std::runtime_error.
        FAIL() << "a broken stream is not a CRC mismatch";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("c/a"), std::string::npos) << e.what();
    }
}

// A failing buffer allocation must end the test with that failure, with the
// helper reader joined, not end the program.
TEST(ArchiveTest, BufferThatCannotBeHadFailsTheTest) {
    TempDir tmp;
    const std::string zpath = good_archive(tmp).string();
    // Each of the two sizes is made impossible in turn. std::length_error is what a standard
    // container throws for a size above its limit, before any memory is asked for, so the test
    // does not depend on the machine.
    EXPECT_THROW(corvath::core::detail::test_members(zpath, SIZE_MAX, 1024), std::length_error);
    EXPECT_THROW(corvath::core::detail::test_members(zpath, 1024, SIZE_MAX), std::length_error);
    // The same call with two small sizes passes, although the third member has 200000 bytes, so
    // the failures above come from the sizes alone.
    EXPECT_NO_THROW(corvath::core::detail::test_members(zpath, 1024, 1024));
}

// An archive read through a stream whose reads fail inside one stretch of
// bytes, as a file does while a virus scanner holds it.
class FlakyBuf : public std::streambuf {
public:
    FlakyBuf(std::string data, std::size_t bad_from, std::size_t bad_to)
        : data_(std::move(data)), bad_from_(bad_from), bad_to_(bad_to) {}

protected:
    // Only the position moves here. Seeking into the bad stretch or past the end succeeds, and the
    // failure shows at the next read.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        const off_type base = dir == std::ios_base::beg   ? 0
                              : dir == std::ios_base::cur ? static_cast<off_type>(pos_)
                                                          : static_cast<off_type>(data_.size());
        pos_ = static_cast<std::size_t>(base + off);
        return static_cast<pos_type>(pos_);
    }
    // The base class version reports failure, so without this override a seek to an absolute
    // position would not work.
    pos_type seekpos(pos_type p, std::ios_base::openmode m) override {
        return seekoff(static_cast<off_type>(p), std::ios_base::beg, m);
    }
    // Looks at the byte without moving on; uflow() is the one that takes it. No buffer is ever set
    // up, so both must be overridden. to_int_type keeps a byte of FF apart from the end-of-file
    // value.
    int_type underflow() override {
        return readable() ? traits_type::to_int_type(data_[pos_]) : traits_type::eof();
    }
    int_type uflow() override {
        return readable() ? traits_type::to_int_type(data_[pos_++]) : traits_type::eof();
    }
    // Stops at the first unreadable byte and returns the shorter count. istream::read then sets
    // the same flags as at the real end, so the reader cannot tell the two apart by the stream's
    // state.
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        std::streamsize got = 0;
        while (got < n && readable()) s[got++] = data_[pos_++];
        return got;
    }

private:
    // The bad stretch includes its start and excludes its end: with 10 and 11 only byte 10 fails.
    // Equal bounds leave every byte readable.
    bool readable() const { return pos_ < data_.size() && (pos_ < bad_from_ || pos_ >= bad_to_); }

    std::string data_;
    std::size_t pos_ = 0;
    std::size_t bad_from_, bad_to_;
};

TEST(ArchiveTest, ReadFailureIsNotTakenForABrokenArchive) {
    TempDir tmp;
    const std::string bytes = corvath::testing::read_file(good_archive(tmp));
    // The signature of the first central directory record; the end record searched for next
    // follows the last one, so the two offsets enclose the directory.
    const std::size_t directory = bytes.find("PK\x01\x02");
    const std::size_t end_record = bytes.find("PK\x05\x06");
    struct Case {
        const char* what;
        std::size_t from, to;
    };
    const Case cases[] = {
        {"in the end record", end_record, end_record + 4},
        {"in the first directory record", directory + 10, directory + 11},
        {"in the last directory record", end_record - 3, end_record - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto in = std::make_unique<std::istream>(nullptr);
        FlakyBuf buf(bytes, c.from, c.to);
        // A stream built on a null buffer starts out bad; setting the buffer clears that state.
        // The directory takes ownership of the stream but not of the buffer, which therefore has
        // to outlive it.
        in->rdbuf(&buf);
        try {
            corvath::core::detail::CentralDirectory dir(std::move(in));
            // ADD_FAILURE and not FAIL, so that the remaining cases still run.
            ADD_FAILURE() << "read failure not noticed";
        } catch (const ArchiveUnreadable&) {
            ADD_FAILURE() << "a read failure counted as no archive";
        } catch (const std::runtime_error&) {
        }
    }
    // The same bytes read whole are a sound archive.
    auto in = std::make_unique<std::istream>(nullptr);
    FlakyBuf whole(bytes, 0, 0);
    in->rdbuf(&whole);
    corvath::core::detail::CentralDirectory dir(std::move(in));
    // One record for each member of good_archive. This shows that the failures above came from the
    // bad stretch and not from FlakyBuf itself.
    EXPECT_EQ(dir.records().size(), 3u);
}

}  // namespace
