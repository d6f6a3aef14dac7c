// A program started as a child that the test waits for or stops: nginx, the
// headless updater, the launcher itself, the helper programs. Unlike the
// game (corvath/platform/process.h), a child never outlives its starter: on
// Linux it gets SIGKILL when the thread that started it ends
// (PR_SET_PDEATHSIG), the whole process with it; on Windows it runs in a job
// object of its own that ends it when the last handle to the job closes, as
// it does when the starter ends in any way.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvath::testing {

// A program to start and what it starts with, all text in UTF-8. What is
// not given is the starter's.
struct Command {
    // The program first: a path, or a bare name looked up on PATH.
    std::vector<std::string> args = {};
    // Its standard output goes into this file, created or emptied, unless
    // the path is empty; its standard error into `err` likewise, which may
    // name the same file.
    std::filesystem::path out = {};
    std::filesystem::path err = {};
    // It starts with no standard output and error at all.
    bool closed_streams = false;
    std::map<std::string, std::string> env = {};  // variables added or replaced
    std::vector<std::string> unset = {};          // variables removed
    std::filesystem::path dir = {};               // its working folder
};

// The full path of the program `name` on PATH (with ".exe" on Windows), or
// an empty text when there is none.
std::string find_program(const std::string& name);

class ChildProcess {
public:
    // Starts the command. Its standard input is the starter's; it inherits
    // no other handle. Throws std::system_error when it cannot start.
    explicit ChildProcess(const Command& command);
    // Ends a child still running and waits for it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The system's id of the process.
    long id() const { return id_; }
    // Its exit code once it has ended (-1 when a signal ended it), nothing
    // while it runs. Never waits. Throws std::system_error when the system
    // cannot tell, as when something else has collected the child's end.
    std::optional<int> poll();
    // Waits for it to end; its exit code as poll() gives it, or the same
    // std::system_error.
    int wait();
    // Asks it to end: SIGTERM. Windows has no such request for a program
    // without a window, so there it ends at once, as with kill().
    void terminate();
    // Ends it at once: SIGKILL; on Windows, everything in its job.
    void kill();

private:
    // Collects its exit code once it has ended, waiting for that when
    // `block`; throws std::system_error when the system cannot tell.
    void reap(bool block);
    // Lets go of what the system gave for the child (Windows handles).
    void close_handles();

    long id_ = -1;
    std::optional<int> status_;
#ifdef _WIN32
    void* process_ = nullptr;
    void* job_ = nullptr;
#endif
};

namespace detail {

// The program of `command`: its first argument, looked up on PATH when it is
// a bare name. Throws std::system_error when there is none.
std::string program_of(const Command& command);

}  // namespace detail

}  // namespace corvath::testing
