#include "arguments.h"

#include <charconv>

#include "corvath/core/base/utf8_path.h"

namespace corvath::tools {

namespace {

struct Options {
    std::optional<std::string> keygen, sign, sign_archive, serial;
    std::vector<std::string> paths;
};

std::optional<std::string>* option_slot(Options& o, const std::string& name) {
    if (name == "--keygen") return &o.keygen;
    if (name == "--sign") return &o.sign;
    if (name == "--sign-archive") return &o.sign_archive;
    if (name == "--serial") return &o.serial;
    return nullptr;
}

// Every option takes a value; a value that looks like an option is a
// mistake on the command line, not a file name.
std::optional<Options> split(const std::vector<std::string>& args) {
    Options o;
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (options_ended || !a.starts_with("-")) {
            o.paths.push_back(a);
        } else if (a == "--") {
            options_ended = true;
        } else {
            auto* slot = option_slot(o, a);
            if (!slot || *slot || i + 1 == args.size() || args[i + 1].starts_with("-"))
                return std::nullopt;
            *slot = args[++i];
        }
    }
    return o;
}

std::optional<std::uint64_t> parse_serial(const std::string& text) {
    std::uint64_t n = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, n);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return n;
}

}  // namespace

std::optional<Arguments> parse_arguments(const std::vector<std::string>& args) {
    const auto o = split(args);
    if (!o) return std::nullopt;
    const int commands = o->keygen.has_value() + o->sign.has_value() + o->sign_archive.has_value();
    if (commands > 1) return std::nullopt;

    Arguments a;
    if (o->keygen || o->sign_archive) {
        const bool keygen = o->keygen.has_value();
        if (o->serial || o->paths.size() != (keygen ? 0u : 1u)) return std::nullopt;
        a.command = keygen ? Command::keygen : Command::sign_archive;
        a.key = core::utf8_path(keygen ? *o->keygen : *o->sign_archive);
        if (!keygen) a.archive = core::utf8_path(o->paths[0]);
        return a;
    }
    if (o->paths.size() != 2) return std::nullopt;
    if (o->serial && !(a.serial = parse_serial(*o->serial))) return std::nullopt;
    if (o->sign) a.key = core::utf8_path(*o->sign);
    a.client = core::utf8_path(o->paths[0]);
    a.out = core::utf8_path(o->paths[1]);
    return a;
}

}  // namespace corvath::tools
