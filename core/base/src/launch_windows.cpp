// Starting the game on Windows: CreateProcessW without inherited handles, the
// path quoted when it holds spaces, in the element folder. Paths are UTF-8 in
// the program and wide at the call, so Chinese folder names work.
#ifdef _WIN32

#include <windows.h>

#include <filesystem>
#include <string>

#include "corvath/core/base/constants.h"
#include "corvath/core/base/launch.h"
#include "corvath/core/base/paths.h"
#include "corvath/core/base/utf8_path.h"

namespace corvath::core {

namespace {

// The first call only measures, the second fills. With an explicit length no terminator is
// counted, and the string keeps its own. The early return matters because the API treats a length
// of zero as an error.
std::wstring widen(const std::string& s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

std::string narrow(const std::wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::string describe_error(DWORD code) {
    wchar_t* text = nullptr;
    // The system allocates the message buffer and stores its address in `text`, hence the cast;
    // LocalFree must release it. Inserts are ignored because no arguments are passed to fill them.
    // Without a message n is 0 and the bare code is shown.
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring w = n ? std::wstring(text, n) : L"错误 " + std::to_wstring(code);
    if (text) LocalFree(text);
    while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ')) w.pop_back();
    return narrow(w) + " [WinError " + std::to_string(code) + "]";
}

}  // namespace

LaunchResult launch_game(const std::string& client_root) {
    const std::string exe = game_exe_path(client_root);
    const std::string workdir = client_root + "\\" + ELEMENT_SUBDIR;

    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(utf8_path(exe), ec)))
        return {false, "找不到游戏程序:\n" + exe};

    std::wstring wexe = widen(exe);
    // Without quotes the game would split a path such as "C:\My Games\x.exe" at the space when
    // reading its own arguments. Finding the program does not depend on this, since its path is
    // also passed separately.
    std::wstring cmdline = wexe.find(L' ') != std::wstring::npos ? L"\"" + wexe + L"\"" : wexe;
    std::wstring wdir = widen(workdir);

    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it needs the mutable buffer of `cmdline`,
    // not a constant.
    if (!CreateProcessW(wexe.c_str(), cmdline.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        wdir.c_str(), &si, &pi))
        return {false, "启动游戏失败:" + describe_error(GetLastError())};
    // Closing these handles does not end the game; it only gives up the launcher's hold on the
    // process and its first thread.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return {true, std::nullopt};
}

}  // namespace corvath::core

#endif  // _WIN32
