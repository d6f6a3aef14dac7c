/*
 * Starts a program in a given folder without waiting for it, returning nothing on success or a
 * readable message on failure. The paths arrive as narrow strings and are widened for
 * CreateProcessW, and the error text is narrowed on its way back.
 */
#ifdef _WIN32

#include <windows.h>

#include "corvath/platform/process.h"
#include "corvath/platform/wide.h"

namespace corvath::platform {

namespace {

std::string describe_error(DWORD code) {
    wchar_t* text = nullptr;
    // The system allocates the text and returns its length, or 0 if it has no message for the
    // code; then a text with the number is used.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring w = n ? std::wstring(text, n) : L"错误 " + std::to_wstring(code);
    if (text) LocalFree(text);
    while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ')) w.pop_back();
    // System messages usually end in a line break, trimmed above so that the code follows on the
    // same line, as in "[WinError 2]".
    return narrow(w) + " [WinError " + std::to_string(code) + "]";
}

}  // namespace

std::wstring command_line_for(const std::wstring& exe) {
    // Unquoted, a path such as C:\My Games\a.exe would be split at the space when the program
    // parses its arguments; C:\Games\a.exe is passed as it is.
    return exe.find(L' ') != std::wstring::npos ? L"\"" + exe + L"\"" : exe;
}

std::optional<std::string> start_process(const std::string& exe, const std::string& workdir) {
    const std::wstring wexe = widen(exe);
    std::wstring cmdline = command_line_for(wexe);  // CreateProcessW may write into it
    const std::wstring wdir = widen(workdir);

    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // bInheritHandles FALSE: the game gets none of the launcher's sockets
    // or partial files.
    if (!CreateProcessW(wexe.c_str(), cmdline.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        wdir.c_str(), &si, &pi))
        return describe_error(GetLastError());
    // Closing these handles does not end the program; it only gives up this process's references
    // to it.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return std::nullopt;
}

}  // namespace corvath::platform

#endif  // _WIN32
