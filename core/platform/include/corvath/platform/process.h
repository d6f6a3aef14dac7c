// Starting a program the launcher does not wait for.
#pragma once

#include <optional>
#include <string>

namespace corvath::platform {

// Starts `exe` (UTF-8 path) without arguments in the folder `workdir`. The new
// process inherits no handle or descriptor beyond the standard streams, and
// the caller keeps no handle to it. Nothing on success, else the system's
// description of the failure.
std::optional<std::string> start_process(const std::string& exe, const std::string& workdir);

#ifdef _WIN32
// The command line CreateProcess receives: the path alone, quoted when it
// holds a space.
std::wstring command_line_for(const std::wstring& exe);
#endif

}  // namespace corvath::platform
