// Stand-in for the game executable in the launch tests: writes its working
// folder (UTF-8) and, on POSIX, the descriptors it holds open beyond 0, 1 and
// 2 into "launched.txt" in the working folder. (Windows handles are checked
// by the platform layer's own tests.)
#ifndef _WIN32
#include <dirent.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

#ifndef _WIN32
std::string open_descriptors() {
    std::string extra;
    if (DIR* d = opendir("/proc/self/fd")) {
        int own = dirfd(d);
        while (dirent* e = readdir(d)) {
            int fd = std::atoi(e->d_name);
            if (e->d_name[0] == '.' || fd <= 2 || fd == own) continue;
            extra += std::to_string(fd) + " ";
        }
        closedir(d);
    }
    return extra;
}
#endif

}  // namespace

int main() {
    std::error_code ec;
    const std::u8string cwd = std::filesystem::current_path(ec).u8string();
    if (ec) return 1;
    std::string report = "cwd=" + std::string(cwd.begin(), cwd.end()) + "\n";
#ifndef _WIN32
    report += "fds=" + open_descriptors() + "\n";  // before the report's own is open
#endif
    {
        std::ofstream out("launched.txt.tmp", std::ios::binary);
        out << report;
        if (!out) return 1;
    }
    std::rename("launched.txt.tmp", "launched.txt");
    return 0;
}
