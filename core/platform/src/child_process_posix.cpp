// fork and exec rather than posix_spawn: only the child itself can ask to
// die with its starter.
#ifndef _WIN32

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <system_error>

#include "corvath/platform/child_process.h"

namespace corvath::platform {

namespace {

int status_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& args,
                           const std::filesystem::path& output) {
    if (args.empty()) throw std::system_error(EINVAL, std::generic_category(), "no program");
    // Everything the child needs is made before the fork: after it, only
    // async-signal-safe calls.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out = -1;
    if (!output.empty()) {
        out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0) throw std::system_error(errno, std::generic_category(), output.string());
    }
    // The child writes its errno here when it cannot start the program; the
    // pipe closes unwritten when exec succeeds.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int error = errno;
        if (out >= 0) ::close(out);
        throw std::system_error(error, std::generic_category(), "pipe");
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
#ifdef __linux__
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The starter may have ended before the request took hold.
        if (::getppid() != parent) ::_exit(127);
#endif
        if (out < 0 || ::dup2(out, STDOUT_FILENO) >= 0) ::execv(argv[0], argv.data());
        const int error = errno;
        [[maybe_unused]] const auto written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    const int fork_error = errno;
    ::close(report[1]);
    if (out >= 0) ::close(out);
    if (pid < 0) {
        ::close(report[0]);
        throw std::system_error(fork_error, std::generic_category(), "fork");
    }
    id_ = pid;
    int exec_error = 0;
    ssize_t n;
    while ((n = ::read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (n > 0) {
        wait();
        throw std::system_error(exec_error, std::generic_category(), args[0]);
    }
}

ChildProcess::~ChildProcess() {
    try {
        if (!poll()) {
            kill();
            wait();
        }
    } catch (const std::system_error&) {
        // Reaped elsewhere: nothing of it is left to end, and its id may
        // already name another process.
    }
}

std::optional<int> ChildProcess::poll() {
    if (!status_) reap(false);
    return status_;
}

int ChildProcess::wait() {
    if (!status_) reap(true);
    return *status_;
}

void ChildProcess::reap(bool block) {
    int status = 0;
    pid_t ended;
    while ((ended = ::waitpid(static_cast<pid_t>(id_), &status, block ? 0 : WNOHANG)) < 0 &&
           errno == EINTR) {
    }
    if (ended < 0) throw std::system_error(errno, std::generic_category(), "waitpid");
    if (ended == id_) status_ = status_code(status);
}

void ChildProcess::terminate() {
    if (!status_) ::kill(static_cast<pid_t>(id_), SIGTERM);
}

void ChildProcess::kill() {
    if (!status_) ::kill(static_cast<pid_t>(id_), SIGKILL);
}

}  // namespace corvath::platform

#endif  // !_WIN32
