// NginxServer::free_port on Windows, where the tests use it for a port that
// refuses connections (nginx itself runs on the Linux side).
#ifdef _WIN32

#include <winsock2.h>

#include <stdexcept>

#include "nginx_server.h"

namespace corvath::testing {

int NginxServer::free_port() {
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) throw std::runtime_error("free_port: no Winsock");
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    const bool ok = s != INVALID_SOCKET &&
                    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    if (s != INVALID_SOCKET) ::closesocket(s);
    WSACleanup();
    if (!ok) throw std::runtime_error("free_port: cannot bind");
    return ntohs(addr.sin_port);
}

}  // namespace corvath::testing

#endif  // _WIN32
