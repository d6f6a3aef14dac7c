// Stands in for the game: started without arguments, it writes into its
// working folder what it found there, so the tests can check what the
// starting process gave it. "handle.txt" in that folder names a handle (a
// descriptor on POSIX) that the starter held open and inheritable; the probe
// reports whether that handle is open in itself.
//
// With "hold.txt" in its folder instead, it stands in for a game that keeps
// one of its files open: it opens the file named there (without delete
// sharing on Windows), says so with "holding.txt", and lets go once
// "release.txt" appears or the number of seconds also given there has passed.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "corvath/platform/exe_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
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

// Held open as another program would: reading and writing shared, deleting
// and renaming over it not.
class HeldFile {
public:
    explicit HeldFile(const fs::path& file) {
#ifdef _WIN32
        handle_ = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
#else
        fd_ = open(file.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    }
    ~HeldFile() {
#ifdef _WIN32
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
#else
        if (fd_ != -1) close(fd_);
#endif
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
};

int hold(const fs::path& here) {
    double seconds = 0;
    std::string name;
    {
        std::ifstream in(here / "hold.txt", std::ios::binary);
        in >> seconds;
        std::getline(in >> std::ws, name);
    }
    {
        HeldFile held(here / fs::path(std::u8string(name.begin(), name.end())));
        std::ofstream(here / "holding.txt") << "holding\n";
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!fs::exists(here / "release.txt") && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ofstream(here / "released.tmp") << "released\n";
    fs::rename(here / "released.tmp", here / "released.txt");
    return EXIT_SUCCESS;
}

}  // namespace

int main() {
    const fs::path here = fs::current_path();
    if (fs::exists(here / "hold.txt")) return hold(here);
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
