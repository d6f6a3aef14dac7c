#include "tool_run.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "temp_dir.h"

namespace corvath::testing {

namespace {

// The arguments come from the tests themselves and hold no single quote.
std::string command_line(const std::string& program, const std::vector<std::string>& args,
                         const std::string& err_target) {
    std::string cmd = "'" + program + "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    return cmd + " 2>'" + err_target + "'";
}

ToolRun run(const std::string& cmd) {
    ToolRun result;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + cmd);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) result.out.append(buf, n);
    const int status = ::pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The controlling side of a pseudo-terminal, read on a thread while the tool
// runs so that a tool writing much never waits for the test.
class PseudoTerminal {
public:
    PseudoTerminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        name_ = ::ptsname(master_);
        // Held open so that what the tool wrote stays readable after it ends.
        slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY);
        reader_ = std::thread([this] { read_until_stopped(); });
    }
    ~PseudoTerminal() {
        stop();
        ::close(slave_);
        ::close(master_);
    }
    const std::string& name() const { return name_; }
    // Everything shown, once the writer is gone.
    std::string stop() {
        stopping_ = true;
        if (reader_.joinable()) reader_.join();
        return shown_;
    }

private:
    void read_until_stopped() {
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            const bool ready = ::poll(&p, 1, 50) > 0 && (p.revents & POLLIN);
            if (!ready) {
                if (stopping_) return;
                continue;
            }
            char buf[4096];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) return;
            shown_.append(buf, static_cast<std::size_t>(n));
        }
    }

    int master_;
    int slave_ = -1;
    std::string name_;
    std::string shown_;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
};

}  // namespace

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args) {
    TempDir logs;
    const auto err = logs.path() / "stderr";
    ToolRun result = run(command_line(program, args, err.string()));
    result.err = read_file(err);
    return result;
}

ToolRun run_tool_on_terminal(const std::string& program, const std::vector<std::string>& args) {
    PseudoTerminal terminal;
    ToolRun result = run(command_line(program, args, terminal.name()));
    result.err = terminal.stop();
    return result;
}

}  // namespace corvath::testing
