// A program run to its end as a test needs it: what it printed on each
// standard stream, and how it ended.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "child_process.h"

namespace corvath::testing {

struct Ran {
    bool finished = false;  // false: it overran its time and was killed
    int exit_code = -1;     // as ChildProcess gives it; -1 too when it was killed
    std::string out;        // its standard output, unless the command sent it elsewhere
    std::string err;        // its standard error likewise

    // Ended by itself with exit code 0.
    bool ok() const { return finished && exit_code == 0; }
    // The lines of `out`.
    std::vector<std::string> lines() const;
};

// Runs `command` to its end, its standard output and error caught in files
// of their own unless the command names them. A child that has not ended
// after `limit` has its threads' stacks printed on standard error (where gdb
// is installed) and is killed.
Ran run(Command command, std::chrono::seconds limit = std::chrono::seconds(60));

// The lines of `text`, without their line breaks ("\n" or "\r\n").
std::vector<std::string> lines_of(const std::string& text);

}  // namespace corvath::testing
