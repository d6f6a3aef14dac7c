// The desktop session's message bus (D-Bus), as the toolkit's D-Bus library
// looks for it while a window opens. With no bus named, that library starts
// one on demand through a forked helper and waits on the helper without a
// bound; a named bus that never answers is waited on as well. Either keeps
// the window from showing, so the launcher finds out first, within a bound.
#pragma once

#include <chrono>

namespace corvath::platform {

// True when a session bus is named (DBUS_SESSION_BUS_ADDRESS, or else a
// socket "bus" of this user's in XDG_RUNTIME_DIR) and one of its Unix-socket
// addresses answers the first step of a connection within `wait`. Addresses
// of other kinds are taken on trust. Windows has no session bus: false.
bool session_bus_answers(std::chrono::milliseconds wait);

// Where no session bus answers, points DBUS_SESSION_BUS_ADDRESS at an address
// where nothing can listen, so that the D-Bus library gives up at once
// instead of starting a bus or waiting on a mute one. The setting stays for
// the life of the process (child processes find no bus at once either) and
// must be made before any other thread starts: the environment has no lock.
// True when it was made; never on Windows.
bool shun_silent_session_bus(std::chrono::milliseconds wait);

// The address shun_silent_session_bus names: a path below a device file,
// which no socket can ever have.
inline constexpr const char* NO_SESSION_BUS = "unix:path=/dev/null/no-session-bus";

}  // namespace corvath::platform
