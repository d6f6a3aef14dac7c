/*
 * Starts a child process with a changed environment and its output in a log file, then waits for
 * it under a time limit. The pid from spawn goes to wait_for, which reaps the child whether it
 * ends by itself or has to be killed.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace corvath::launcher::test {

pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& log_path) {
    std::vector<std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string var = *e;
        // Inherited variables that the caller also sets are left out, so no name appears twice:
        // with A=1 in env, an inherited A=0 is dropped and A=1 is added below.
        if (!env.count(var.substr(0, var.find('=')))) vars.push_back(var);
    }
    for (const auto& [k, v] : env) vars.push_back(k + "=" + v);
    std::vector<char*> envp;
    // Pointers are taken only once vars is complete, because a later push_back could move the
    // strings.
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Descriptor 2 copies the already opened 1, so both share one file offset and do not overwrite
    // each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    // There is no PATH search, so argv[0] must be a path. Errors come back as the return value,
    // not in errno.
    const int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error(std::string("spawn: ") + std::strerror(rc));
    return pid;
}

namespace {

// A child that overran its time is stuck somewhere: its threads' stacks, on
// the test's standard error, say where. Nothing when gdb is not installed.
void print_stacks(pid_t pid) {
    if (access("/usr/bin/gdb", X_OK) != 0) return;
    const std::string command = "/usr/bin/gdb -p " + std::to_string(pid) +
                                " -batch -ex 'thread apply all bt' 2>&1 | head -n 300 >&2";
    std::fprintf(stderr, "the child %d overran its time; its stacks:\n", static_cast<int>(pid));
    (void)std::system(command.c_str());
}

}  // namespace

std::optional<int> wait_for(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // With WNOHANG the call returns 0 while the child still runs.
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Must come before the kill: gdb needs a living process.
    print_stacks(pid);
    kill(pid, SIGKILL);
    // Reaps the killed child so that no zombie remains.
    waitpid(pid, &status, 0);
    return std::nullopt;
}

}  // namespace corvath::launcher::test
