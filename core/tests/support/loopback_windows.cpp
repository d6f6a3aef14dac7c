// The loopback probes of NginxServer on Windows. The tests there use
// free_port for a port that refuses connections; nginx itself runs on the
// Linux side of Wine (tools/windows/wine_e2e.sh).
#ifdef _WIN32

#include <winsock2.h>

#include <stdexcept>

#include "nginx_server.h"

namespace corvath::testing {

namespace {

// Winsock for the time of one probe.
class Winsock {
public:
    Winsock() {
        WSADATA wsa;
        if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) throw std::runtime_error("no Winsock");
    }
    ~Winsock() { WSACleanup(); }
    Winsock(const Winsock&) = delete;
    Winsock& operator=(const Winsock&) = delete;
};

sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

}  // namespace

bool NginxServer::accepts_connections(int port) {
    Winsock winsock;
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    sockaddr_in addr = loopback(port);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::closesocket(s);
    return ok;
}

int NginxServer::free_port() {
    Winsock winsock;
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr = loopback(0);
    int len = sizeof addr;
    const bool ok = s != INVALID_SOCKET &&
                    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    if (s != INVALID_SOCKET) ::closesocket(s);
    if (!ok) throw std::runtime_error("free_port: cannot bind");
    return ntohs(addr.sin_port);
}

}  // namespace corvath::testing

#endif  // _WIN32
