// A program started as a child that the starter waits for or stops: nginx
// and the headless updater in the tests, for instance. Unlike the game
// (process.h), a child never outlives its starter: on Linux it gets SIGKILL
// when the thread that started it ends (PR_SET_PDEATHSIG), the whole process
// with it; on Windows it runs in a job object of its own that ends it when
// the last handle to the job closes, as it does when the starter ends in any
// way.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvath::platform {

class ChildProcess {
public:
    // Starts `args[0]` (a path) with the rest as its arguments, all UTF-8.
    // Its standard output goes into `output` (created or emptied) unless that
    // is empty; its other standard streams are the starter's. It inherits
    // nothing else. Throws std::system_error when it cannot start.
    explicit ChildProcess(const std::vector<std::string>& args,
                          const std::filesystem::path& output = {});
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

    long id_ = -1;
    std::optional<int> status_;
#ifdef _WIN32
    void* process_ = nullptr;
    void* job_ = nullptr;
#endif
};

}  // namespace corvath::platform
