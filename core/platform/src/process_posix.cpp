// posix_spawn with the working folder set and every descriptor above standard
// error closed in the child, so the started program never holds the
// launcher's sockets or partial files open.
#ifndef _WIN32

#include <spawn.h>

#include <cstring>

#include "corvath/platform/process.h"

extern char** environ;

namespace corvath::platform {

namespace {

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

std::optional<std::string> start_process(const std::string& exe, const std::string& workdir) {
    SpawnActions actions;
    int rc = posix_spawn_file_actions_addchdir_np(actions.get(), workdir.c_str());
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
    if (rc == 0) {
        pid_t pid = 0;
        char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
        rc = posix_spawn(&pid, exe.c_str(), actions.get(), nullptr, argv, environ);
    }
    if (rc != 0) return std::string(std::strerror(rc));
    return std::nullopt;
}

}  // namespace corvath::platform

#endif  // !_WIN32
