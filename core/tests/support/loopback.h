// Loopback TCP for the tests' own raw servers, the same on POSIX and
// Windows: a listening socket, waiting with a bound, reading and sending.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvath::testing {

// A socket: the descriptor on POSIX, the SOCKET on Windows.
using Socket = std::intptr_t;
inline constexpr Socket NO_SOCKET = -1;

// A socket listening on 127.0.0.1 at a port the system picks, set in `port`.
// Throws std::runtime_error when there is none.
Socket listen_on_loopback(int& port);
// Whether `s` has something to read (a connection to accept, bytes, or the
// peer's end) within `ms` milliseconds.
bool readable_within(Socket s, int ms);
// The next connection on `listener`, or NO_SOCKET.
Socket accept_connection(Socket listener);
// What recv gives: bytes read, 0 at the peer's end, less on failure.
long receive(Socket s, char* buf, std::size_t size);
// All of `bytes`, without a signal when the peer has gone.
bool send_all(Socket s, const std::string& bytes);
void close_socket(Socket s);

}  // namespace corvath::testing
