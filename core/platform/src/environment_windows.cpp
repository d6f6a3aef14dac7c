#ifdef _WIN32

#include <windows.h>
// after windows.h
#include <shellapi.h>

#include "corvath/platform/environment.h"
#include "corvath/platform/wide.h"

namespace corvath::platform {

std::optional<std::string> env_utf8(const char* name) {
    const std::wstring wname = widen(name);
    // The size includes the terminator; 0 with ERROR_ENVVAR_NOT_FOUND means
    // unset, while a set but empty variable also reports 0 at first.
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (n == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value(n, L'\0');
    n = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
    value.resize(n);
    return narrow(value);
}

std::vector<std::string> utf8_args_from(const wchar_t* command_line) {
    std::vector<std::string> args;
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(command_line, &argc);
    if (argv == nullptr) return args;
    for (int i = 0; i < argc; ++i) args.push_back(narrow(argv[i]));
    LocalFree(argv);
    return args;
}

std::vector<std::string> utf8_args(int, char**) { return utf8_args_from(GetCommandLineW()); }

}  // namespace corvath::platform

#endif  // _WIN32
