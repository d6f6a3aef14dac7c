#include "arguments.h"

#include <charconv>

#include "corvath/core/base/utf8_path.h"
#include "corvath/core/update/delta.h"

namespace corvath::tools {

namespace {

struct Options {
    std::optional<std::string> keygen, sign, sign_archive, serial, channel, expires, delta_block;
    std::vector<std::string> paths;
};

std::optional<std::string>* option_slot(Options& o, const std::string& name) {
    if (name == "--keygen") return &o.keygen;
    if (name == "--sign") return &o.sign;
    if (name == "--sign-archive") return &o.sign_archive;
    if (name == "--serial") return &o.serial;
    if (name == "--channel") return &o.channel;
    if (name == "--expires") return &o.expires;
    if (name == "--delta-block") return &o.delta_block;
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

std::optional<std::uint64_t> parse_number(const std::string& text) {
    std::uint64_t n = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, n);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return n;
}

}  // namespace

bool valid_channel(const std::string& name) {
    const auto allowed = [](char c, bool first) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               (!first && (c == '.' || c == '_' || c == '-'));
    };
    if (name.empty() || name.size() > 64) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (!allowed(name[i], i == 0)) return false;
    return true;
}

std::optional<Arguments> parse_arguments(const std::vector<std::string>& args) {
    const auto o = split(args);
    if (!o) return std::nullopt;
    const int commands = o->keygen.has_value() + o->sign.has_value() + o->sign_archive.has_value();
    if (commands > 1) return std::nullopt;

    Arguments a;
    if (o->keygen || o->sign_archive) {
        const bool keygen = o->keygen.has_value();
        if (o->serial || o->channel || o->expires || o->delta_block ||
            o->paths.size() != (keygen ? 0u : 1u))
            return std::nullopt;
        a.command = keygen ? Command::keygen : Command::sign_archive;
        a.key = core::utf8_path(keygen ? *o->keygen : *o->sign_archive);
        if (!keygen) a.archive = core::utf8_path(o->paths[0]);
        return a;
    }
    if (o->paths.size() != 2) return std::nullopt;
    if (o->serial && !(a.serial = parse_number(*o->serial))) return std::nullopt;
    if (o->channel && !valid_channel(a.channel = *o->channel)) return std::nullopt;
    if (o->expires) {
        const auto days = parse_number(*o->expires);
        if (!days || *days < 1 || *days > MAX_EXPIRES_DAYS) return std::nullopt;
        a.expires_days = static_cast<unsigned>(*days);
    }
    if (o->delta_block) {
        const auto block = parse_number(*o->delta_block);
        if (!block || (*block != 0 && !core::valid_delta_block(*block))) return std::nullopt;
        a.delta_block = static_cast<std::uint32_t>(*block);
    }
    if (o->sign) a.key = core::utf8_path(*o->sign);
    a.client = core::utf8_path(o->paths[0]);
    a.out = core::utf8_path(o->paths[1]);
    return a;
}

}  // namespace corvath::tools
