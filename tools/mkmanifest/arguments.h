// corvath-mkmanifest's command line: exactly two folders, no options.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvath::tools {

struct Arguments {
    std::filesystem::path client;
    std::filesystem::path out;
};

// The two folders, or nullopt when the usage line is due: a wrong count, or
// anything that looks like an option (a leading "-"), which would otherwise
// be taken for a folder and created. "--" ends the options, so a folder whose
// name starts with "-" can still be given after it.
std::optional<Arguments> parse_arguments(const std::vector<std::string>& args);

}  // namespace corvath::tools
