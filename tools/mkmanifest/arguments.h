// corvath-mkmanifest's command line, as UTF-8 text:
//   CLIENT_DIR OUT_DIR [--serial N [--force]] [--channel NAME]
//                      [--expires DAYS] [--delta-block B]
//                      [--patch-depth K] [--mirror URL]...  publish
//   --sign KEYFILE CLIENT_DIR OUT_DIR [...]         publish and sign
//   --keygen KEYFILE                                make a signing key
//   --sign-archive KEYFILE ZIPFILE                  sign a full-client archive
//   --help (or -h), alone                           the usage
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvath::tools {

enum class Command { publish, keygen, sign_archive, help };

struct Arguments {
    Command command = Command::publish;
    std::filesystem::path key;  // empty when publishing unsigned
    std::filesystem::path client;
    std::filesystem::path out;
    std::filesystem::path archive;
    std::optional<std::uint64_t> serial;
    // A given serial may be at or below the published one.
    bool force = false;
    std::string channel;  // empty: the manifest names none
    std::optional<unsigned> expires_days;
    // Block size of the delta data; 0: none is written.
    std::optional<std::uint32_t> delta_block;
    // Earlier releases patched from; 0: none.
    std::optional<unsigned> patch_depth;
    // Mirror base URLs listed in the manifest, without trailing "/".
    std::vector<std::string> mirrors;
};

// The deepest --patch-depth.
inline constexpr unsigned MAX_PATCH_DEPTH = 20;

// A channel name as the build setting CORVATH_MANIFEST_CHANNEL takes it:
// 1 to 64 letters, digits, '.', '_' or '-', starting with a letter or digit.
bool valid_channel(const std::string& name);

// The longest --expires, in days.
inline constexpr unsigned MAX_EXPIRES_DAYS = 3650;

// The command, or nullopt with the reason in `problem` (one line, naming the
// option and the value at fault) when the command line is wrong: an unknown option, a
// missing or repeated one, options that do not go together, a serial that is
// not a non-negative whole number, a channel that is not valid_channel, days
// that are not 1 to MAX_EXPIRES_DAYS, a delta block size that is neither 0
// nor a usable one, a patch depth above MAX_PATCH_DEPTH, a mirror that is not
// an http:// or https:// URL, or the wrong count of paths. Anything
// that looks like an option (a leading "-") is refused rather than taken for
// a path, which publishing would create; "--" ends the options, so a path
// whose name starts with "-" can still be given after it.
std::optional<Arguments> parse_arguments(const std::vector<std::string>& args,
                                         std::string* problem = nullptr);

}  // namespace corvath::tools
