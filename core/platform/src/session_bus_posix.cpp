#ifndef _WIN32

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvath/platform/environment.h"
#include "corvath/platform/session_bus.h"

namespace corvath::platform {
namespace {

using Clock = std::chrono::steady_clock;

// A place a bus may listen: a socket's path, or a Linux abstract name.
struct Socket {
    std::string name;
    bool abstract = false;
};

// What the session bus's address names: the sockets to try, and whether an
// address of another kind (TCP, launchd, …) was among them.
struct Named {
    std::vector<Socket> sockets;
    bool other = false;
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A value of a D-Bus address, with its %XX escapes undone; nothing when an
// escape is malformed.
std::optional<std::string> unescape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out += value[i];
            continue;
        }
        if (i + 2 >= value.size()) return std::nullopt;
        const int high = hex_digit(value[i + 1]), low = hex_digit(value[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// The text before the next `sep`, taken off the front of `rest`.
std::string_view take(std::string_view& rest, char sep) {
    const std::size_t end = rest.find(sep);
    const std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return field;
}

// "unix:path=/run/user/1000/bus;tcp:host=…,port=…": the entries a client may
// connect to. Entries only a server can use (unix:dir=, unix:tmpdir=) name
// nothing to try.
Named parse(std::string_view address) {
    Named named;
    while (!address.empty()) {
        const std::string_view entry = take(address, ';');
        const std::size_t colon = entry.find(':');
        if (colon == std::string_view::npos) continue;
        if (entry.substr(0, colon) != "unix") {
            named.other = true;
            continue;
        }
        std::string_view pairs = entry.substr(colon + 1);
        while (!pairs.empty()) {
            const std::string_view pair = take(pairs, ',');
            const std::size_t eq = pair.find('=');
            if (eq == std::string_view::npos) continue;
            const std::string_view key = pair.substr(0, eq);
            if (key != "path" && key != "abstract") continue;
            if (auto value = unescape(pair.substr(eq + 1)); value && !value->empty())
                named.sockets.push_back({std::move(*value), key == "abstract"});
        }
    }
    return named;
}

// What the D-Bus library would connect to; nothing when it would start a bus
// of its own.
std::optional<Named> session_bus() {
    if (auto address = env_utf8("DBUS_SESSION_BUS_ADDRESS"); address && !address->empty())
        return parse(*address);
    const auto runtime = env_utf8("XDG_RUNTIME_DIR");
    if (!runtime || runtime->empty()) return std::nullopt;
    const std::string path = *runtime + "/bus";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
        return std::nullopt;
    return Named{{{path, false}}, false};
}

// Waits for `events` on `fd` until the deadline.
bool ready(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        if (n > 0) return (p.revents & events) != 0;
        if (n == 0 || errno != EINTR) return false;
    }
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Connects and asks to authenticate as this user, the first thing every
// client says; a bus that answers anything at all is alive.
bool answers(const Socket& socket, Clock::time_point deadline) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::size_t room = sizeof(addr.sun_path) - 1;
    if (socket.name.size() > room) return false;
    std::memcpy(addr.sun_path + (socket.abstract ? 1 : 0), socket.name.data(), socket.name.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socket.name.size() + 1);
    const Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return false;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), length) != 0) {
        if (errno != EINPROGRESS || !ready(fd.get(), POLLOUT, deadline)) return false;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return false;
    }
    std::string hello("\0AUTH EXTERNAL ", 15);
    static constexpr char HEX[] = "0123456789abcdef";
    for (const char c : std::to_string(::getuid())) {
        hello += HEX[static_cast<unsigned char>(c) >> 4];
        hello += HEX[static_cast<unsigned char>(c) & 15];
    }
    hello += "\r\n";
    if (::send(fd.get(), hello.data(), hello.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(hello.size()))
        return false;
    char reply[64];
    return ready(fd.get(), POLLIN, deadline) && ::recv(fd.get(), reply, sizeof reply, 0) > 0;
}

}  // namespace

bool session_bus_answers(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    const std::optional<Named> bus = session_bus();
    if (!bus) return false;
    for (const Socket& socket : bus->sockets)
        if (answers(socket, deadline)) return true;
    return bus->other;
}

bool shun_silent_session_bus(std::chrono::milliseconds wait) {
    if (session_bus_answers(wait)) return false;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", NO_SESSION_BUS, 1);
    return true;
}

}  // namespace corvath::platform

#endif  // !_WIN32
