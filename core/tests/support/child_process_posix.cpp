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

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "child_process.h"

extern char** environ;

namespace corvath::testing {

namespace {

int status_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// The files the child writes into, closed in the starter on every path out
// of the constructor; -1 is none.
struct Outputs {
    int out = -1;
    int err = -1;
    ~Outputs() {
        for (const int fd : {out, err})
            if (fd >= 0) ::close(fd);
    }
};

int open_output(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), file.string());
    return fd;
}

// The starter's environment with the command's changes, as NAME=VALUE.
std::vector<std::string> environment_of(const Command& command) {
    std::vector<std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string var = *e;
        const std::string name = var.substr(0, var.find('='));
        if (!command.env.contains(name) &&
            std::ranges::find(command.unset, name) == command.unset.end())
            vars.push_back(var);
    }
    for (const auto& [name, value] : command.env) vars.push_back(name + "=" + value);
    return vars;
}

// The texts as exec wants them, ending in a null pointer.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> all;
    for (auto& t : texts) all.push_back(t.data());
    all.push_back(nullptr);
    return all;
}

}  // namespace

ChildProcess::ChildProcess(const Command& command) {
    // Everything the child needs is made before the fork: after it, only
    // async-signal-safe calls.
    const std::string program = detail::program_of(command);
    std::vector<std::string> args = command.args;
    std::vector<std::string> vars = environment_of(command);
    const std::vector<char*> argv = pointers(args);
    const std::vector<char*> envp = pointers(vars);
    const char* dir = command.dir.empty() ? nullptr : command.dir.c_str();
    const bool closed = command.closed_streams;
    const bool shared = command.err == command.out;
    Outputs files;
    if (!closed && !command.out.empty()) files.out = open_output(command.out);
    if (!closed && !command.err.empty() && !shared) files.err = open_output(command.err);
    const int out_fd = files.out;
    const int err_fd = shared ? files.out : files.err;
    // The child writes its errno here when it cannot start the program; the
    // pipe closes unwritten when exec succeeds.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
#ifdef __linux__
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The starter may have ended before the request took hold.
        if (::getppid() != parent) ::_exit(127);
#endif
        if (closed) {
            ::close(STDOUT_FILENO);
            ::close(STDERR_FILENO);
        }
        const bool ready = (out_fd < 0 || ::dup2(out_fd, STDOUT_FILENO) >= 0) &&
                           (err_fd < 0 || ::dup2(err_fd, STDERR_FILENO) >= 0) &&
                           (dir == nullptr || ::chdir(dir) == 0);
        if (ready) ::execve(program.c_str(), argv.data(), envp.data());
        const int error = errno;
        [[maybe_unused]] const auto written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    const int fork_error = errno;
    ::close(report[1]);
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
        throw std::system_error(exec_error, std::generic_category(), command.args.front());
    }
}

void ChildProcess::close_handles() {}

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

}  // namespace corvath::testing

#endif  // !_WIN32
