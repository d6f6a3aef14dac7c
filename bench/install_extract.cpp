// Tests and unpacks one client archive the way the install worker does, for
// timing against unzip. Prints the seconds of each step.
//
//   corvath_bench_extract ARCHIVE DEST
#include <chrono>
#include <cstdio>
#include <exception>

#include "corvath/core/install/archive.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE DEST\n", argv[0]);
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };
    try {
        corvath::core::ProgressQueue q;
        auto t0 = Clock::now();
        corvath::core::test_archive(argv[1]);
        auto t1 = Clock::now();
        corvath::core::extract_archive(argv[1], argv[2], q);
        auto t2 = Clock::now();
        std::printf("test %.3f s, extract %.3f s\n", seconds(t0, t1), seconds(t1, t2));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
