// The loopback probes of NginxServer on Windows. The tests there use
// free_port for a port that refuses connections; nginx itself runs on the
// Linux side of Wine (tools/windows/wine_e2e.sh).
#ifdef _WIN32

#include <winsock2.h>

#include <stdexcept>

#include "loopback.h"
#include "nginx_server.h"

namespace corvath::testing {

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

// Winsock from the first socket on; the process's end cleans it up.
void start_winsock() {
    // The static is initialised once, even when several threads arrive together. A failed start is
    // remembered, so later calls throw as well.
    static const bool started = [] {
        WSADATA wsa;
        return WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    }();
    if (!started) throw std::runtime_error("no Winsock");
}

}  // namespace

Socket listen_on_loopback(int& port) {
    // Winsock must be started before the first socket call, which would otherwise fail.
    start_winsock();
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr = loopback(0);
    int len = sizeof addr;
    // The chain stops at the first failure, so bind never sees an invalid socket. getsockname
    // replaces port 0 in `addr` with the one picked.
    if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(s, 16) != 0 || ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (s != INVALID_SOCKET) ::closesocket(s);
        throw std::runtime_error("no loopback socket");
    }
    port = ntohs(addr.sin_port);
    // INVALID_SOCKET has all bits set, which as a signed Socket would be -1, the value of
    // NO_SOCKET; a valid handle keeps its bits through the cast.
    return static_cast<Socket>(s);
}

bool readable_within(Socket s, int ms) {
    // A hang-up or error also counts as an event and gives true, while a time-out (0) and
    // SOCKET_ERROR (-1) give false.
    WSAPOLLFD p{static_cast<SOCKET>(s), POLLRDNORM, 0};
    return WSAPoll(&p, 1, ms) > 0;
}

Socket accept_connection(Socket listener) {
    const SOCKET s = ::accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    return s == INVALID_SOCKET ? NO_SOCKET : static_cast<Socket>(s);
}

long receive(Socket s, char* buf, std::size_t size) {
    // recv takes its length as an int, hence the cast; its SOCKET_ERROR is -1, the "less on
    // failure" of the header.
    return ::recv(static_cast<SOCKET>(s), buf, static_cast<int>(size), 0);
}

bool send_all(Socket s, const std::string& bytes) {
    // Windows raises no signal for a peer that has gone, so no flag is needed: send returns
    // SOCKET_ERROR, which differs from the size.
    return ::send(static_cast<SOCKET>(s), bytes.data(), static_cast<int>(bytes.size()), 0) ==
           static_cast<int>(bytes.size());
}

void close_socket(Socket s) { ::closesocket(static_cast<SOCKET>(s)); }

bool NginxServer::accepts_connections(int port) {
    start_winsock();
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    sockaddr_in addr = loopback(port);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::closesocket(s);
    return ok;
}

int NginxServer::free_port() {
    start_winsock();
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr = loopback(0);
    int len = sizeof addr;
    // The result is kept before the socket is closed, so a single closesocket serves both success
    // and failure; `addr` still holds the port afterwards.
    const bool ok = s != INVALID_SOCKET &&
                    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    if (s != INVALID_SOCKET) ::closesocket(s);
    if (!ok) throw std::runtime_error("free_port: cannot bind");
    return ntohs(addr.sin_port);
}

}  // namespace corvath::testing

#endif  // _WIN32
