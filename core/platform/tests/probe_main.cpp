// Stands in for the game: started without arguments, it writes into its
// working folder what it found there, so the tests can check what the
// starting process gave it. "handle.txt" in that folder names a handle (a
// descriptor on POSIX) that the starter held open and inheritable; the probe
// reports whether that handle is open in itself.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "corvath/platform/exe_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#endif

namespace fs = std::filesystem;

namespace {

bool holds_open(const std::string& value) {
#ifdef _WIN32
    DWORD flags = 0;
    const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(value)));
    return GetHandleInformation(handle, &flags) != 0;
#else
    return fcntl(std::stoi(value), F_GETFD) != -1;
#endif
}

}  // namespace

int main() {
    const fs::path here = fs::current_path();
    std::string value;
    std::ifstream(here / "handle.txt") >> value;
    const std::u8string cwd = here.u8string();
    {
        std::ofstream out(here / "report.tmp", std::ios::binary);
        out << std::string(cwd.begin(), cwd.end()) << '\n'
            << corvath::platform::executable_dir() << '\n'
            << (value.empty()       ? "no handle given"
                : holds_open(value) ? "inherited"
                                    : "not inherited")
            << '\n';
    }
    // Appears complete or not at all.
    fs::rename(here / "report.tmp", here / "report.txt");
    return EXIT_SUCCESS;
}
