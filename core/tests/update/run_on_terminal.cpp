#include "run_on_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

namespace corvath::testing {

namespace {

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

Ran run_on_terminal(Command command) {
    PseudoTerminal terminal;
    command.err = terminal.name();
    Ran ran = run(command);
    ran.err = terminal.stop();
    return ran;
}

}  // namespace corvath::testing
