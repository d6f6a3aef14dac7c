// Starting the game on POSIX systems: posix_spawn with the working folder set
// and every descriptor above standard error closed in the child, so the game
// never holds the launcher's sockets or partial files open.
#ifndef _WIN32

#include <spawn.h>

#include <cstring>
#include <filesystem>

#include "corvath/core/base/constants.h"
#include "corvath/core/base/launch.h"
#include "corvath/core/base/paths.h"

extern char** environ;

namespace corvath::core {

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

LaunchResult launch_game(const std::string& client_root) {
    const std::string exe = game_exe_path(client_root);
    const std::string workdir = client_root + "/" + ELEMENT_SUBDIR;

    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(exe, ec)))
        return {false, "找不到游戏程序:\n" + exe};

    SpawnActions actions;
    int rc = posix_spawn_file_actions_addchdir_np(actions.get(), workdir.c_str());
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
    if (rc == 0) {
        pid_t pid = 0;
        char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
        rc = posix_spawn(&pid, exe.c_str(), actions.get(), nullptr, argv, environ);
    }
    if (rc != 0) return {false, std::string("启动游戏失败:") + std::strerror(rc)};
    return {true, std::nullopt};
}

}  // namespace corvath::core

#endif  // !_WIN32
