// The child that the test support's own tests start and stop.
//   --echo ARGS...     writes each argument on a line of its own to standard
//                      output
//   --say OUT ERR N    writes OUT on a line to standard output, ERR on one to
//                      standard error, and ends with code N
//   --exit N           ends with code N
//   --sleep            waits ten minutes
//   --starter          starts itself with "--sleep" as its own child, writes
//                      that child's process id on a line and waits ten
//                      minutes too
//   --env NAME...      writes "NAME=value", or "NAME unset", for each
//   --where            writes its working folder
//   --streams FILE     writes into FILE whether its standard output and error
//                      are open
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "corvath/platform/environment.h"
#include "temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

void wait_ten_minutes() { std::this_thread::sleep_for(std::chrono::minutes(10)); }

bool stream_open(int which) {
#ifdef _WIN32
    const HANDLE h = GetStdHandle(which == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    return h != nullptr && h != INVALID_HANDLE_VALUE;
#else
    return fcntl(which, F_GETFD) != -1;
#endif
}

void print_line(const std::string& text) { std::printf("%s\n", text.c_str()); }

}  // namespace

int main(int argc, char** argv) {
    using corvath::testing::to_utf8;
    const std::vector<std::string> args = corvath::platform::utf8_args(argc, argv);
    const std::string mode = args.size() > 1 ? args[1] : "";
    if (mode == "--echo") {
        for (std::size_t i = 2; i < args.size(); ++i) print_line(args[i]);
        return EXIT_SUCCESS;
    }
    if (mode == "--say" && args.size() == 5) {
        print_line(args[2]);
        std::fprintf(stderr, "%s\n", args[3].c_str());
        return std::stoi(args[4]);
    }
    if (mode == "--exit" && args.size() == 3) return std::stoi(args[2]);
    if (mode == "--sleep") {
        wait_ten_minutes();
        return EXIT_SUCCESS;
    }
    if (mode == "--starter") {
        corvath::testing::ChildProcess sleeper({.args = {args[0], "--sleep"}});
        std::printf("%ld\n", sleeper.id());
        std::fflush(stdout);
        wait_ten_minutes();
        return EXIT_SUCCESS;
    }
    if (mode == "--env") {
        for (std::size_t i = 2; i < args.size(); ++i) {
            const auto value = corvath::platform::env_utf8(args[i].c_str());
            print_line(args[i] + (value ? "=" + *value : " unset"));
        }
        return EXIT_SUCCESS;
    }
    if (mode == "--where") {
        print_line(to_utf8(std::filesystem::current_path()));
        return EXIT_SUCCESS;
    }
    if (mode == "--streams" && args.size() == 3) {
        std::string report;
        for (int which : {1, 2}) report += stream_open(which) ? "open\n" : "closed\n";
        corvath::testing::write_file(corvath::testing::u8(args[2]), report);
        std::printf("written where there may be no output\n");
        return EXIT_SUCCESS;
    }
    return 2;
}
