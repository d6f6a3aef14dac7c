// Stand-in for the game executable in the launch tests: writes its working
// folder and the descriptors it holds open beyond 0, 1 and 2 into
// "launched.txt" in the working folder.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 1;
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
    std::FILE* out = std::fopen("launched.txt.tmp", "w");
    if (!out) return 1;
    std::fprintf(out, "cwd=%s\nfds=%s\n", cwd, extra.c_str());
    std::fclose(out);
    std::rename("launched.txt.tmp", "launched.txt");
    return 0;
}
