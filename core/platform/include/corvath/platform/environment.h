// Environment variables and the command line as UTF-8. On Windows both are
// read in their wide form: the narrow ones come in the local code page and
// lose characters outside it (a Chinese client folder on an English system).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvath::platform {

// The variable's value, or nothing when it is not set. An empty value is
// returned as it is; callers decide whether empty counts as set.
std::optional<std::string> env_utf8(const char* name);

// The program's arguments, the program name first. POSIX takes them from
// argv; Windows parses the process's own wide command line instead.
std::vector<std::string> utf8_args(int argc, char** argv);

#ifdef _WIN32
// The wide command-line parsing behind utf8_args, open to tests.
std::vector<std::string> utf8_args_from(const wchar_t* command_line);
#endif

}  // namespace corvath::platform
