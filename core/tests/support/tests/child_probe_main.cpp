// The child that the test support's own tests start and stop.
//   --echo ARGS...     writes each argument on a line of its own to standard
//                      output
//   --exit N           ends with code N
//   --sleep            waits ten minutes
//   --starter          starts itself with "--sleep" as its own child, writes
//                      that child's process id on a line and waits ten
//                      minutes too
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "corvath/platform/environment.h"

namespace {

void wait_ten_minutes() { std::this_thread::sleep_for(std::chrono::minutes(10)); }

void print_line(const std::string& text) { std::printf("%s\n", text.c_str()); }

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = corvath::platform::utf8_args(argc, argv);
    const std::string mode = args.size() > 1 ? args[1] : "";
    if (mode == "--echo") {
        for (std::size_t i = 2; i < args.size(); ++i) print_line(args[i]);
        return EXIT_SUCCESS;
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
    return 2;
}
