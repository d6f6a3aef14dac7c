// Loopback TCP on POSIX: the raw servers' sockets and the probes of
// NginxServer.
#ifndef _WIN32

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "loopback.h"
#include "nginx_server.h"

namespace corvath::testing {

namespace {

// Port 0 asks bind to pick a free port; port and address are stored in network byte order.
sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

}  // namespace

Socket listen_on_loopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback(0);
    socklen_t len = sizeof addr;
    // bind comes before listen, and getsockname last: it overwrites the 0 in `addr` with the port
    // the system picked.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(fd, 16) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("no loopback socket");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

bool readable_within(Socket s, int ms) {
    pollfd p{static_cast<int>(s), POLLIN, 0};
    // poll also counts a hang-up or an error as an event, so the peer's end gives true. A time-out
    // (0) and a failed poll (-1) both give false.
    return ::poll(&p, 1, ms) > 0;
}

Socket accept_connection(Socket listener) {
    const int fd = ::accept(static_cast<int>(listener), nullptr, nullptr);
    return fd < 0 ? NO_SOCKET : fd;
}

long receive(Socket s, char* buf, std::size_t size) {
    return static_cast<long>(::recv(static_cast<int>(s), buf, size, 0));
}

bool send_all(Socket s, const std::string& bytes) {
    // Without MSG_NOSIGNAL a send to a peer that has gone would raise SIGPIPE and by default end
    // the test process. Here it returns -1, which differs from the size and gives false.
    return ::send(static_cast<int>(s), bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

void close_socket(Socket s) { ::close(static_cast<int>(s)); }

bool NginxServer::accepts_connections(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr = loopback(port);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

int NginxServer::free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("free_port: no socket");
    sockaddr_in addr = loopback(0);
    socklen_t len = sizeof addr;
    // bind alone reserves a port, and without listen nothing can connect to it. Once the
    // descriptor is closed the port is free for others too, so a caller must be ready to lose it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("free_port: cannot bind");
    }
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace corvath::testing

#endif  // !_WIN32
