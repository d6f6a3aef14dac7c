// Child processes for the process-level tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvath::launcher::test {

// Starts `argv` with these variables added to the environment; its standard
// output and error go to `log_path`.
pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& log_path);

// The wait status once the child has ended, or nothing after `limit` (the
// child is then killed).
std::optional<int> wait_for(pid_t pid, std::chrono::milliseconds limit);

}  // namespace corvath::launcher::test
