/*
 * Checks both halves of private-file handling: the writer, which must create the file afresh with
 * the exact bytes, and the check that tells who else may read a file. That check answers with no
 * value when nobody else may, with a text for the operator when someone may, and with an exception
 * when the file is missing. The fixture gives each test a new folder in which the key does not
 * exist yet. Access is set up through mode bits on POSIX and through access lists on Windows.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <sddl.h>
#endif

#include "corvath/platform/private_file.h"
#include "temp_dir.h"

namespace corvath::platform {
namespace {

namespace fs = std::filesystem;
using namespace corvath::testing;

class PrivateFile : public ::testing::Test {
protected:
    TempDir scratch{TempDir::Name::like_a_client};
    // Built from scratch, so it has to stay declared after it: members are initialised in order of
    // declaration.
    fs::path key = scratch.path() / u8("发布 密钥.pem");
};

TEST_F(PrivateFile, HoldsTheBytesAndOnlyItsOwnerMayReadIt) {
    write_private_file(key, "secret\n");
    EXPECT_EQ(read_file(key), "secret\n");
#ifndef _WIN32
    // The mask drops bits outside 0777, so the mode has to be exactly 0600.
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
#endif
}

TEST_F(PrivateFile, NeverReplacesAnExistingFile) {
    write_file(key, "the operator's only key");
    try {
        write_private_file(key, "new");
        // Without this a call that wrongly succeeds would skip the catch block and its check.
        ADD_FAILURE() << "an existing file was replaced";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.code(), std::errc::file_exists);
    }
    EXPECT_EQ(read_file(key), "the operator's only key");
}

#ifndef _WIN32
TEST_F(PrivateFile, WritesNothingThroughADanglingLink) {
    const fs::path elsewhere = scratch.path() / "elsewhere.pem";
    fs::create_symlink(elsewhere, key);
    EXPECT_THROW(write_private_file(key, "secret"), fs::filesystem_error);
    // A plain creating open would follow the link and make this file, even though the name looked
    // free.
    EXPECT_FALSE(fs::exists(elsewhere));
}
#endif

TEST_F(PrivateFile, NobodyElseMayReadWhatItWrites) {
    write_private_file(key, "secret");
    EXPECT_EQ(others_may_read(key), std::nullopt);
    // A missing file must not come back as an empty answer, which a caller would take for
    // "private".
    EXPECT_THROW(others_may_read(scratch.path() / "missing.pem"), fs::filesystem_error);
}

#ifndef _WIN32
TEST_F(PrivateFile, TellsWhenGroupOrOthersMayUseAFile) {
    using P = fs::perms;
    // Any bit for group or others counts, not just reading: owner read plus group write is 0400 +
    // 0020, told as "mode 0420". The owner's own bits never matter.
    const struct {
        P mode;
        const char* told;  // nullptr: nobody else
    } cases[] = {
        {P::owner_read | P::owner_write, nullptr},
        {P::owner_read, nullptr},
        {P::owner_all, nullptr},
        {P::owner_read | P::owner_write | P::group_read | P::others_read,
         "mode 0644; chmod 600 it"},
        {P::owner_read | P::group_read, "mode 0440; chmod 600 it"},
        {P::owner_read | P::others_read, "mode 0404; chmod 600 it"},
        {P::owner_read | P::group_write, "mode 0420; chmod 600 it"},
        {P::owner_read | P::others_exec, "mode 0401; chmod 600 it"},
    };
    // Written before the loop, since modes such as 0400 would refuse a later write; each case then
    // replaces the whole mode.
    write_file(key, "secret");
    for (const auto& c : cases) {
        fs::permissions(key, c.mode);
        const auto told = others_may_read(key);
        if (c.told) {
            EXPECT_EQ(told, c.told);
        } else {
            EXPECT_EQ(told, std::nullopt) << *told;
        }
    }
    // A link tells about the file it leads to.
    const fs::path link = scratch.path() / "link.pem";
    fs::create_symlink(key, link);
    fs::permissions(key, P::owner_read | P::others_read);
    EXPECT_TRUE(others_may_read(link));
    // Link modes are commonly 0777, so a check of the link itself would still report others here.
    fs::permissions(key, P::owner_read);
    EXPECT_FALSE(others_may_read(link));
}
#else
// A file whose access list is given in SDDL, e.g. "D:P(A;;FA;;;OW)".
void write_with_access_list(const fs::path& path, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr));
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    // The access list applies only to a file created by this call, hence CREATE_NEW.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    LocalFree(sd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

TEST_F(PrivateFile, TellsWhenTheAccessListLetsOthersRead) {
    // "D:P" keeps entries of the parent folder from being inherited, so the listed accounts are
    // the whole list.
    const struct {
        const wchar_t* sddl;
        bool others;
    } cases[] = {
        {L"D:P(A;;FA;;;OW)", false},
        // The system and the Administrators may read any file anyway.
        {L"D:P(A;;FA;;;OW)(A;;FA;;;SY)(A;;FA;;;BA)", false},
        // A right that does not read the bytes.
        {L"D:P(A;;FA;;;OW)(A;;0x100000;;;WD)", false},
        // Everyone: the one other account Wine keeps on a file, so the case
        // that runs here too.
        {L"D:P(A;;FA;;;OW)(A;;FR;;;WD)", true},
        {L"D:P(A;;FA;;;OW)(A;;GA;;;WD)", true},
        {L"D:P(A;;FA;;;OW)(A;;0x1;;;WD)", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        // One name per case, acl-0.pem, acl-1.pem and so on, because CREATE_NEW refuses an
        // existing file.
        const fs::path file = scratch.path() / ("acl-" + std::to_string(n++) + ".pem");
        write_with_access_list(file, c.sddl);
        const auto told = others_may_read(file);
        EXPECT_EQ(told.has_value(), c.others) << to_utf8(file) << ": " << told.value_or("");
        if (told) {
            EXPECT_NE(told->find("icacls"), std::string::npos) << *told;
        }
    }
}
#endif

}  // namespace
}  // namespace corvath::platform
