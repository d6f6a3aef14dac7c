// The launcher's version resource, read back the way Explorer reads it, from
// the probe executable that carries the same resource.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "corvath/platform/exe_dir.h"
#include "corvath/platform/wide.h"

namespace corvath::platform {
namespace {

// Reads the probe's whole version block into memory before each test, for VerQueryValueW to
// search. The icon and the manifest are resources of their own, so their tests map the file as a
// module instead.
class VersionResource : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring file = widen(executable_dir() + "\\" + PROBE_NAME);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version resource";
        data_.resize(size);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can count on data_
        // being filled.
        ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, data_.data()));
    }

    // Looks up one string under language 0804 and code page 04b0, both in hex. A missing entry
    // comes back as a marker text, so the comparison fails with a readable message and no null
    // pointer is followed.
    std::wstring text(const std::wstring& name) {
        void* value = nullptr;
        UINT len = 0;
        const std::wstring key = L"\\StringFileInfo\\080404b0\\" + name;
        if (!VerQueryValueW(data_.data(), key.c_str(), &value, &len)) return L"(missing)";
        return std::wstring(static_cast<const wchar_t*>(value));
    }

    // VerQueryValueW hands out pointers into this buffer, so it must stay unchanged while they are
    // in use.
    std::vector<char> data_;
};

TEST_F(VersionResource, IsChineseUnicodeVersion2000) {
    void* value = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(data_.data(), L"\\", &value, &len));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    // The high word is the major number and the low word the minor: MAKELONG(0, 2) is 0x00020000,
    // or 2.0. The LS half holds the last two numbers, giving 2.0.0.0.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 2));
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 2));
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);

    ASSERT_TRUE(VerQueryValueW(data_.data(), L"\\VarFileInfo\\Translation", &value, &len));
    // Four bytes are exactly one pair of WORDs, language then code page. 1200 is 0x04b0, so the
    // pair must agree with the key that text() builds.
    ASSERT_EQ(len, 4u);
    EXPECT_EQ(static_cast<const WORD*>(value)[0], 0x0804);
    EXPECT_EQ(static_cast<const WORD*>(value)[1], 1200);
}

TEST_F(VersionResource, CarriesTheProductTexts) {
    EXPECT_EQ(narrow(text(L"FileDescription")), "Corvath游戏启动器");
    EXPECT_EQ(narrow(text(L"InternalName")), "CorvathLauncher");
    EXPECT_EQ(narrow(text(L"OriginalFilename")), "Corvath.exe");
    EXPECT_EQ(narrow(text(L"ProductName")), "Corvath启动器");
    // This string is stored apart from the binary numbers in the fixed block, so a version change
    // has to touch both.
    EXPECT_EQ(narrow(text(L"FileVersion")), "2.0.0.0");
}

TEST_F(VersionResource, HoldsTheIcon) {
    const std::wstring file = widen(executable_dir() + "\\" + PROBE_NAME);
    // Mapping as a data file gives access to the resources without running any of the probe's
    // code.
    HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    // EXPECT rather than ASSERT, so a missing icon still lets the test reach FreeLibrary.
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(3)), nullptr)
        << "RT_ICON";
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)), nullptr)
        << "RT_GROUP_ICON";
    FreeLibrary(module);
}

// The manifest Windows reads when it starts the program: a missing line
// would silently turn narrow paths back into the ANSI code page, or cut paths
// at MAX_PATH.
TEST_F(VersionResource, EmbedsTheApplicationManifest) {
    const std::wstring file = widen(executable_dir() + "\\" + PROBE_NAME);
    HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr) << "no RT_MANIFEST resource 1";
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
    // Resource data carries its size and no promised terminator, so the length is passed. The copy
    // must be made before FreeLibrary unmaps the bytes.
    const std::string manifest(bytes, SizeofResource(module, found));
    FreeLibrary(module);
    for (const char* needle : {
             ">UTF-8</activeCodePage>", ">true</longPathAware>", "level=\"asInvoker\"",
             "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
         })
        EXPECT_NE(manifest.find(needle), std::string::npos) << needle;
}

}  // namespace
}  // namespace corvath::platform

#endif  // _WIN32
