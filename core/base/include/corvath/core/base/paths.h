// Where the launcher and the game client live, and how relative paths from a
// server or an archive are mapped into the client without escaping it.
#pragma once

#include <stdexcept>
#include <string>

namespace corvath::core {

// A relative path that would leave its root.
class PathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The separator the platform's own paths use.
#ifdef _WIN32
inline constexpr char SEP = '\\';
#else
inline constexpr char SEP = '/';
#endif

// Absolute folder of the running executable (UTF-8).
std::string app_dir();

// The normalised path below `root` that `relpath` names; throws PathError
// ("路径越界: '<relpath>'") when it would lie outside `root` or be `root`
// itself. Uses the platform's own path flavour.
std::string safe_join(const std::string& root, const std::string& relpath);

// The two flavours as pure functions, so both are testable everywhere.
std::string safe_join_posix(const std::string& root, const std::string& relpath);
std::string safe_join_windows(const std::string& root, const std::string& relpath);

// client_root + "element" + "elementclient.exe" with the platform separator.
std::string game_exe_path(const std::string& client_root);

// True when anything named like the game executable exists.
bool client_present(const std::string& client_root);

// `start` or up to four of its ancestors holding the game (absolute), else
// `start` unchanged.
std::string find_client_root(const std::string& start);

// The client root the launcher and the tools work on: CORVATH_CLIENT_ROOT
// when it is set and not empty, taken unchanged (no search, no check), else
// find_client_root from app_dir().
std::string locate_client_root();

}  // namespace corvath::core
