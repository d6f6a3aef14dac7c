// corvath-mkmanifest's command line, as UTF-8 text:
//   CLIENT_DIR OUT_DIR [--serial N]                 publish
//   --sign KEYFILE CLIENT_DIR OUT_DIR [--serial N]  publish and sign
//   --keygen KEYFILE                                make a signing key
//   --sign-archive KEYFILE ZIPFILE                  sign a full-client archive
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvath::tools {

enum class Command { publish, keygen, sign_archive };

struct Arguments {
    Command command = Command::publish;
    std::filesystem::path key;  // empty when publishing unsigned
    std::filesystem::path client;
    std::filesystem::path out;
    std::filesystem::path archive;
    std::optional<std::uint64_t> serial;
};

// The command, or nullopt when the usage line is due: an unknown option, a
// missing or repeated one, options that do not go together, a serial that is
// not a non-negative whole number, or the wrong count of paths. Anything
// that looks like an option (a leading "-") is refused rather than taken for
// a path, which publishing would create; "--" ends the options, so a path
// whose name starts with "-" can still be given after it.
std::optional<Arguments> parse_arguments(const std::vector<std::string>& args);

}  // namespace corvath::tools
