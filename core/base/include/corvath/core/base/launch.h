#pragma once

#include <optional>
#include <string>
#include <utility>

namespace corvath::core {

using LaunchResult = std::pair<bool, std::optional<std::string>>;

// Starts element/elementclient.exe in the element folder, without arguments
// and without inherited handles. Never throws: (true, nullopt) or
// (false, a message for the player).
LaunchResult launch_game(const std::string& client_root);

}  // namespace corvath::core
