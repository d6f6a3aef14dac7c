#include "arguments.h"

namespace corvath::tools {

std::optional<Arguments> parse_arguments(const std::vector<std::string>& args) {
    std::vector<std::string> folders;
    bool options_ended = false;
    for (const auto& a : args) {
        if (!options_ended && a == "--") {
            options_ended = true;
            continue;
        }
        if (!options_ended && a.starts_with("-")) return std::nullopt;
        folders.push_back(a);
    }
    if (folders.size() != 2) return std::nullopt;
    return Arguments{folders[0], folders[1]};
}

}  // namespace corvath::tools
