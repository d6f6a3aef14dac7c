/*
 * Starts a child process with its uncaught streams sent to files in a temporary folder, and polls
 * it every 20 ms until it ends or its limit passes. Files rather than pipes mean that a child
 * printing a lot never blocks on a reader. The files are read back after the child is done and
 * before the folder is removed.
 */
#include "run.h"

#include <cstdio>
#include <sstream>
#include <thread>

#include "temp_dir.h"

namespace corvath::testing {

namespace {

// A child that overran its time is stuck somewhere: its threads' stacks, on
// the test's standard error, say where.
void print_stacks(long id) {
    const std::string gdb = find_program("gdb");
    if (gdb.empty()) return;
    TempDir dir;
    const auto stacks = dir.path() / "stacks";
    // Both of gdb's streams go to one file, so its error messages appear among the stacks.
    ChildProcess({.args = {gdb, "-p", std::to_string(id), "-batch", "-ex", "thread apply all bt"},
                  .out = stacks,
                  .err = stacks})
        .wait();
    const auto lines = lines_of(read_file(stacks));
    std::fprintf(stderr, "the child %ld overran its time; its stacks:\n", id);
    for (std::size_t i = 0; i < lines.size() && i < 300; ++i)
        std::fprintf(stderr, "%s\n", lines[i].c_str());
}

}  // namespace

std::vector<std::string> Ran::lines() const { return lines_of(out); }

Ran run(Command command, std::chrono::seconds limit) {
    TempDir logs;
    // A stream the command closes or names itself is not caught, and its text in the result stays
    // empty.
    const bool catch_out = !command.closed_streams && command.out.empty();
    const bool catch_err = !command.closed_streams && command.err.empty();
    if (catch_out) command.out = logs.path() / "out";
    if (catch_err) command.err = logs.path() / "err";
    Ran ran;
    {
        ChildProcess child(command);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!child.poll() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Polled once more, so a child that ended during the last sleep still counts as finished.
        ran.finished = child.poll().has_value();
        if (ran.finished) {
            ran.exit_code = child.wait();
        } else {
            // gdb attaches to a living process, so this must come before kill.
            print_stacks(child.id());
            child.kill();
            child.wait();
        }
    }
    if (catch_out) ran.out = read_file(command.out);
    if (catch_err) ran.err = read_file(command.err);
    return ran;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline removes only "\n". "a\r\nb\n" gives "a" and "b", with no empty line at the end.
        if (line.ends_with('\r')) line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace corvath::testing
