/*
 * Creates files that only their owner can open, and reports which other accounts an existing
 * file's access list lets read it. The writer sets the access list at creation, so the file never
 * exists with wider rights, and deletes the file if the write or flush fails. The check walks the
 * list entry by entry, leaves out the owner and accounts counted as such, and joins the remaining
 * names into one message.
 */
#ifdef _WIN32

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <system_error>

#include "corvath/platform/private_file.h"
#include "corvath/platform/wide.h"
#include "flush_file_of.h"

namespace corvath::platform {

namespace {

// Both "exists" codes become the portable file_exists, so a caller can test for one condition on
// every platform.
[[noreturn]] void fail(const std::filesystem::path& path, DWORD err) {
    std::error_code ec(static_cast<int>(err), std::system_category());
    if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS)
        ec = std::make_error_code(std::errc::file_exists);
    throw std::filesystem::filesystem_error("cannot create the file", path, ec);
}

// Rights that let an account read the file's bytes.
constexpr ACCESS_MASK READ_RIGHTS = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL | MAXIMUM_ALLOWED;

// The account's name ("BUILTIN\Users"), or its SID as text when it has none.
std::string account_name(PSID sid) {
    wchar_t name[256], domain[256];
    DWORD name_len = 256, domain_len = 256;
    SID_NAME_USE use;
    if (LookupAccountSidW(nullptr, sid, name, &name_len, domain, &domain_len, &use))
        return domain_len ? narrow(domain) + "\\" + narrow(name) : narrow(name);
    // An account that was deleted or cannot be looked up has no name, so the SID's text form is
    // used instead.
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return "an unknown account";
    std::string out = narrow(text);
    LocalFree(text);
    return out;
}

// The owner itself, and accounts that may read every file anyway: OWNER
// RIGHTS, CREATOR OWNER, the system, the Administrators group.
bool counts_as_owner(PSID sid, PSID owner) {
    if (owner && EqualSid(sid, owner)) return true;
    for (const wchar_t* text : {L"S-1-3-4", L"S-1-3-0", L"S-1-5-18", L"S-1-5-32-544"}) {
        PSID known = nullptr;
        // A SID text that cannot be converted is passed over; the others are still compared.
        if (!ConvertStringSidToSidW(text, &known)) continue;
        const bool same = EqualSid(sid, known);
        // The converted SID is allocated by the system, so it is freed before either way out of
        // this pass.
        LocalFree(known);
        if (same) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> others_may_read(const std::filesystem::path& path) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    // owner and dacl point into the block returned in sd. They are not freed on their own, and sd
    // must outlive the loop below.
    const DWORD err = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                            &owner, nullptr, &dacl, nullptr, &sd);
    if (err != ERROR_SUCCESS)
        throw std::filesystem::filesystem_error(
            "cannot read the file's access list", path,
            std::error_code(static_cast<int>(err), std::system_category()));
    std::string others;
    // A missing list grants everyone full access. An empty one grants nothing: the loop then finds
    // no entries and the result is nullopt.
    if (!dacl) others = "everyone (it has no access list)";
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) continue;
        const auto* header = static_cast<ACE_HEADER*>(ace);
        // Only plain allow entries that apply to the file itself are considered; an inherit-only
        // entry affects just the children of a folder.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        // The SID is stored inside the entry, beginning at SidStart, so this is a pointer into sd
        // and not a copy.
        PSID sid = &allowed->SidStart;
        if (!(allowed->Mask & READ_RIGHTS) || counts_as_owner(sid, owner)) continue;
        if (!others.empty()) others += ", ";
        others += account_name(sid);
    }
    LocalFree(sd);
    if (others.empty()) return std::nullopt;
    return "its access list lets " + others + " read it; icacls \"" + narrow(path.wstring()) +
           "\" /inheritance:r /grant:r \"%USERNAME%:F\" makes it yours alone";
}

void write_private_file(const std::filesystem::path& path, std::string_view bytes) {
    // Protected DACL: full access for the file's owner, nothing inherited.
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1,
                                                              &sd, nullptr))
        fail(path, GetLastError());
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    // Share mode 0 keeps other openers out until the handle is closed, and CREATE_NEW fails if the
    // name is already taken.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    // Taken before LocalFree, which could change the last error.
    const DWORD create_err = GetLastError();
    LocalFree(sd);
    if (h == INVALID_HANDLE_VALUE) fail(path, create_err);
    DWORD written = 0;
    // Stays in force unless every byte was written: if 6 of 10 go out, neither branch below
    // replaces it and the file is removed.
    DWORD err = ERROR_WRITE_FAULT;  // a short write, or a failure without a code
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        if (GetLastError() != 0) err = GetLastError();
    } else if (written == bytes.size()) {
        err = detail::flush_handle(h);
    }
    // The handle must be closed before the delete, because it was opened without sharing and would
    // block it.
    CloseHandle(h);
    if (err != 0) {
        DeleteFileW(path.c_str());
        fail(path, err);
    }
}

}  // namespace corvath::platform

#endif  // _WIN32
