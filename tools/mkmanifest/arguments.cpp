/*
 * Turns the command line into a checked Arguments, or stops at the first problem with a one-line
 * reason. parse_arguments answers a lone help request itself, then has split sort the words into
 * raw option texts and paths, using option_slot to find where a value goes. Only then are
 * combinations and path counts checked and the texts converted.
 */
#include "arguments.h"

#include "corvath/core/base/mirror_list.h"
#include "corvath/core/base/utf8_path.h"
#include "corvath/core/update/delta.h"
#include "corvath/text/text.h"

namespace corvath::tools {

namespace {

// Texts as typed, not yet checked. An empty optional means the option was not given, which is how
// split notices a repeat.
struct Options {
    std::optional<std::string> keygen, sign, sign_archive, serial, channel, expires, delta_block,
        patch_depth;
    bool force = false;
    std::vector<std::string> mirrors;  // --mirror, the one option given again
    std::vector<std::string> paths;
};

// The result points into o and lasts only as long as o does. --force and --mirror have no slot and
// give nullptr like an unknown name, so split has to tell them apart.
std::optional<std::string>* option_slot(Options& o, const std::string& name) {
    if (name == "--keygen") return &o.keygen;
    if (name == "--sign") return &o.sign;
    if (name == "--sign-archive") return &o.sign_archive;
    if (name == "--serial") return &o.serial;
    if (name == "--channel") return &o.channel;
    if (name == "--expires") return &o.expires;
    if (name == "--delta-block") return &o.delta_block;
    if (name == "--patch-depth") return &o.patch_depth;
    return nullptr;
}

// Every option but --force takes a value; a value that looks like an option
// is a mistake on the command line, not a file name.
std::optional<Options> split(const std::vector<std::string>& args, std::string& problem) {
    Options o;
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (options_ended || !a.starts_with("-")) {
            o.paths.push_back(a);
        } else if (a == "--") {
            options_ended = true;
        } else if (a == "--force" && !o.force) {
            o.force = true;
        } else if (a == "--mirror") {
            // The bound is tested first so that args[i + 1] exists. "--mirror --force" is refused
            // here rather than taking --force as the URL.
            if (i + 1 == args.size() || args[i + 1].starts_with("-")) {
                problem = a + " needs a value";
                return std::nullopt;
            }
            o.mirrors.push_back(args[++i]);
        } else {
            auto* slot = option_slot(o, a);
            // No slot means an unknown name or a second --force, as the first was handled above;
            // testing slot before *slot keeps a null pointer from being read. A slot that holds a
            // value, even an empty text, marks a repeat.
            if (!slot && a != "--force")
                problem = "unknown option " + a;
            else if (!slot || *slot)
                problem = a + " is given twice";
            else if (i + 1 == args.size() || args[i + 1].starts_with("-"))
                problem = a + " needs a value";
            // An empty problem means that all went well, so it must be empty on entry;
            // parse_arguments clears it before calling split.
            if (!problem.empty()) return std::nullopt;
            *slot = args[++i];
        }
    }
    return o;
}

}  // namespace

bool valid_channel(const std::string& name) {
    // Plain ASCII ranges, so the locale has no say and the bytes of other UTF-8 letters are
    // refused. "beta-2" passes, "-beta" does not.
    const auto allowed = [](char c, bool first) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               (!first && (c == '.' || c == '_' || c == '-'));
    };
    // An empty name would pass the loop below, yet an empty channel in Arguments stands for none
    // given.
    if (name.empty() || name.size() > 64) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (!allowed(name[i], i == 0)) return false;
    return true;
}

std::optional<Arguments> parse_arguments(const std::vector<std::string>& args,
                                         std::string* problem) {
    std::string ignored;
    std::string& why = problem ? *problem : ignored;
    why.clear();
    const auto refuse = [&](std::string text) -> std::optional<Arguments> {
        why = std::move(text);
        return std::nullopt;
    };
    // Help counts only when alone; beside other words, split reports it as an unknown option.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        Arguments a;
        a.command = Command::help;
        return a;
    }
    const auto o = split(args, why);
    if (!o) return std::nullopt;
    const int commands = o->keygen.has_value() + o->sign.has_value() + o->sign_archive.has_value();
    if (commands > 1) return refuse("--keygen, --sign and --sign-archive do not go together");

    Arguments a;
    if (o->keygen || o->sign_archive) {
        const bool keygen = o->keygen.has_value();
        const char* name = keygen ? "--keygen KEYFILE" : "--sign-archive KEYFILE ZIPFILE";
        // --sign needs no test here, since the count above has already ruled it out.
        if (o->serial || o->channel || o->expires || o->delta_block || o->patch_depth || o->force ||
            !o->mirrors.empty())
            return refuse(std::string(name) + " takes no other option");
        if (o->paths.size() != (keygen ? 0u : 1u))
            return refuse(std::string(name) + " takes " + (keygen ? "no" : "one") +
                          " path besides the key");
        a.command = keygen ? Command::keygen : Command::sign_archive;
        a.key = core::utf8_path(keygen ? *o->keygen : *o->sign_archive);
        if (!keygen) a.archive = core::utf8_path(o->paths[0]);
        return a;
    }
    if (o->paths.size() != 2)
        return refuse("publishing takes two folders, CLIENT_DIR and OUT_DIR; got " +
                      std::to_string(o->paths.size()));
    // The condition asks whether a number was read, not what it is, so --serial 0 is accepted.
    if (o->serial && !(a.serial = text::whole_number(*o->serial)))
        return refuse("--serial must be a whole number from 0 to 18446744073709551615, got '" +
                      *o->serial + "'");
    if (o->channel && !valid_channel(a.channel = *o->channel))
        return refuse(
            "--channel must be 1 to 64 letters, digits, '.', '_' or '-', starting "
            "with a letter or digit, got '" +
            *o->channel + "'");
    if (o->expires) {
        const auto days = text::whole_number(*o->expires);
        // The range is checked before the cast narrows the number: 4294967297 cast first to a
        // 32-bit unsigned would become 1 and pass.
        if (!days || *days < 1 || *days > MAX_EXPIRES_DAYS)
            return refuse("--expires must be a whole number of days from 1 to " +
                          std::to_string(MAX_EXPIRES_DAYS) + ", got '" + *o->expires + "'");
        a.expires_days = static_cast<unsigned>(*days);
    }
    if (o->delta_block) {
        const auto block = text::whole_number(*o->delta_block);
        // 0 is let through without asking valid_delta_block because it means no delta data, while
        // leaving the option out keeps delta_block unset.
        if (!block || (*block != 0 && !core::valid_delta_block(*block)))
            return refuse("--delta-block must be 0 or a power of two from 512 to 1048576, got '" +
                          *o->delta_block + "'");
        a.delta_block = static_cast<std::uint32_t>(*block);
    }
    if (o->patch_depth) {
        const auto depth = text::whole_number(*o->patch_depth);
        if (!depth || *depth > MAX_PATCH_DEPTH)
            return refuse("--patch-depth must be a whole number from 0 to " +
                          std::to_string(MAX_PATCH_DEPTH) + ", got '" + *o->patch_depth + "'");
        a.patch_depth = static_cast<unsigned>(*depth);
    }
    // Each URL is a copy because trailing slashes are cut off before the check; the message
    // therefore shows the shortened text.
    for (std::string url : o->mirrors) {
        while (url.ends_with('/')) url.pop_back();
        if (!core::is_mirror_url(url))
            return refuse("--mirror must be an http:// or https:// URL, got '" + url + "'");
        core::add_mirrors(a.mirrors, {url});
    }
    if (o->sign) a.key = core::utf8_path(*o->sign);
    a.force = o->force;
    a.client = core::utf8_path(o->paths[0]);
    a.out = core::utf8_path(o->paths[1]);
    return a;
}

}  // namespace corvath::tools
