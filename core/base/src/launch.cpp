// Starting the game: the operating-system layer starts the program in the
// element folder without arguments and without inherited handles.
#include <filesystem>

#include "corvath/core/base/constants.h"
#include "corvath/core/base/launch.h"
#include "corvath/core/base/paths.h"
#include "corvath/core/base/utf8_path.h"
#include "corvath/platform/process.h"

namespace corvath::core {

LaunchResult launch_game(const std::string& client_root) {
    const std::string exe = game_exe_path(client_root);
    const std::string workdir = client_root + SEP + ELEMENT_SUBDIR;

    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(utf8_path(exe), ec)))
        return {false, "找不到游戏程序:\n" + exe};
    if (auto failure = platform::start_process(exe, workdir))
        return {false, "启动游戏失败:" + *failure};
    return {true, std::nullopt};
}

}  // namespace corvath::core
