#include "selftest_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <stdexcept>

#include <QImageReader>
#include <QString>

#include "process.h"

extern char** environ;

namespace corvath::launcher::test {

namespace fs = std::filesystem;
using corvath::testing::read_file;

namespace {

pid_t spawn_child(const RunSpec& spec, const std::string& out, const std::string& err) {
    std::vector<std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string var = *e;
        const std::string name = var.substr(0, var.find('='));
        bool dropped = spec.env.count(name) != 0;
        for (const auto& u : spec.unset) dropped = dropped || u == name;
        if (!dropped) vars.push_back(var);
    }
    for (const auto& [k, v] : spec.env) vars.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = spec.argv;
    std::vector<char*> argp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (spec.closed_streams) {
        posix_spawn_file_actions_addclose(&actions, 1);
        posix_spawn_file_actions_addclose(&actions, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    }
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error(std::string("spawn: ") + std::strerror(rc));
    return pid;
}

// True when an X server answers on `display`.
bool answers(const std::string& display) {
    std::vector<std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) vars.emplace_back(*e);
    }
    vars.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string args[] = {"xdotool", "getdisplaygeometry"};
    char* argp[] = {args[0].data(), args[1].data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argp[0], &actions, nullptr, argp, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

Xvfb::Xvfb() {
    // A server that reported its number can still lose it to another one
    // started at the same moment, or die: take only one that answers.
    for (int attempt = 0; attempt < 3; ++attempt) {
        start();
        if (answers(display_)) return;
        stop();
    }
    throw std::runtime_error("no Xvfb answered");
}

void Xvfb::start() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]),
                                     "-screen",       "0",          "1280x800x24",
                                     "-nolisten",     "tcp",        "-br",
                                     // Runs follow each other closely: a reset
                                     // on the last client's exit would drop the
                                     // next one as it connects.
                                     "-noreset"};
    std::vector<char*> argp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        throw std::runtime_error(std::string("Xvfb: ") + std::strerror(rc));
    }
    // Xvfb writes the number once it accepts connections; end of file means
    // it gave up.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + number;
}

void Xvfb::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

Xvfb::~Xvfb() { stop(); }

Installed::Installed(bool with_assets) {
    const fs::path built = CORVATH_PATH;
    std::error_code ec;
    fs::create_hard_link(built, exe(), ec);
    if (ec) fs::copy_file(built, exe());
    if (with_assets) fs::create_directory_symlink(built.parent_path() / "assets", dir() / "assets");
}

std::vector<std::string> Ran::lines() const {
    std::vector<std::string> result;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

Ran run(const RunSpec& spec) {
    corvath::testing::TempDir logs;
    const std::string out = (logs.path() / "out").string();
    const std::string err = (logs.path() / "err").string();
    const pid_t pid = spawn_child(spec, out, err);
    Ran ran;
    const auto status = wait_for(pid, spec.limit);
    ran.status = status ? *status : -1;
    if (!spec.closed_streams) {
        ran.out = read_file(out);
        ran.err = read_file(err);
    }
    return ran;
}

bool exited_ok(const Ran& ran) {
    return ran.status >= 0 && WIFEXITED(ran.status) && WEXITSTATUS(ran.status) == 0;
}

QSize png_size(const fs::path& file) {
    QImageReader reader(QString::fromStdString(file.string()));
    return reader.canRead() ? reader.size() : QSize(-1, -1);
}

}  // namespace corvath::launcher::test
