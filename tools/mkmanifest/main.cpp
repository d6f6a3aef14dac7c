// corvath-mkmanifest: publishes a client folder as a patch, signs it, makes
// the signing key and signs the full-client archive (see usage()).
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "arguments.h"
#include "corvath/core/base/utf8_path.h"
#include "corvath/platform/environment.h"
#include "corvath/platform/private_file.h"
#include "corvath/text/utc_time.h"
#include "progress_line.h"
#include "publish.h"
#include "sign_archive.h"

namespace {

namespace fs = std::filesystem;
namespace sign = corvath::core::sign;
using corvath::core::path_utf8;
using corvath::tools::Arguments;

// The whole text is printf's format string, so a literal percent sign added here must be doubled.
// The figures it quotes are plain text: the default patch depth of 3 is set in PublishOptions, and
// the size from which a file gets tables and patches is core::DELTA_MIN_SIZE. Change them
// together.
void usage() {
    std::printf(
        "usage: corvath-mkmanifest [--sign KEYFILE] CLIENT_DIR OUT_DIR\n"
        "                          [--serial N [--force]] [--channel NAME]\n"
        "                          [--expires DAYS] [--delta-block B] [--patch-depth K]\n"
        "                          [--mirror URL]...\n"
        "       corvath-mkmanifest --keygen KEYFILE\n"
        "       corvath-mkmanifest --sign-archive KEYFILE ZIPFILE\n"
        "Writes OUT_DIR/manifest.json and OUT_DIR/files/<key> for every file under\n"
        "CLIENT_DIR; serve OUT_DIR with any static web server that honours byte\n"
        "ranges and point the launcher's base URL at it. --sign also writes\n"
        "OUT_DIR/manifest.json.sig. The manifest's serial is one above the one it\n"
        "replaces, or N, which must be above it (--force: even when it is not, for\n"
        "a serial no launcher has seen). --channel puts NAME in the manifest: only\n"
        "launchers built with CORVATH_MANIFEST_CHANNEL=NAME take it. --expires\n"
        "makes launchers with keys refuse it DAYS days from now (1 to 3650):\n"
        "publish again before then. For every file of at least 1 MiB it also writes\n"
        "OUT_DIR/delta/<sha256>.blocks, with which a launcher that holds an older copy\n"
        "fetches only the changed parts: one checksum per block of B bytes (a power\n"
        "of two from 512 to 1048576; default 4096; 0 writes none). For such a file\n"
        "that changed it also writes OUT_DIR/patch/<old>-<new>.zpatch from each\n"
        "version the last K releases held (default 3, at most 20; 0 writes none),\n"
        "keeping those versions under OUT_DIR/history/.\n"
        "--mirror (repeatable) lists URL, an http:// or https:// base URL that serves\n"
        "a copy of OUT_DIR, in the manifest: launchers with keys fetch files from it\n"
        "too, and take the manifest from it when the base URL fails.\n"
        "--keygen writes a new private key (making its missing folders, owner-only)\n"
        "and prints its public key, a value for the\n"
        "CORVATH_MANIFEST_KEYS build setting. --sign-archive writes ZIPFILE.sig, the\n"
        "archive's signed size and SHA-256, to be served beside it.\n");
}

// The key's missing folders are made for their owner alone: a key made in
// ~/keys/ should not be the one file there others cannot list.
void make_key_folders(const fs::path& key) {
    // Recursion makes the outermost missing folder first, since create_directory makes one level
    // only. For /home/u/a/b/k.pem with /home/u present, it climbs from b to a, stops at /home/u,
    // then makes a and b on the way back. Folders that already exist keep their permissions.
    const fs::path parent = key.parent_path();
    if (parent.empty() || fs::exists(parent)) return;
    make_key_folders(parent);
    fs::create_directory(parent);
    // Sets the mode outright instead of relying on the umask, so group and others lose whatever
    // create_directory granted them.
    fs::permissions(parent, fs::perms::owner_all, fs::perm_options::replace);
}

int keygen(const Arguments& args) {
    // The path is made absolute because a bare file name has an empty parent; the climb then
    // starts from a real folder. This comes before generate, which is given the path of a file
    // inside these folders.
    make_key_folders(fs::absolute(args.key));
    const sign::SigningKey key = sign::SigningKey::generate(args.key);
    // Only the public key goes to stdout, so a script can capture it as it is; the advice goes to
    // stderr.
    std::printf("%s\n", key.public_key().c_str());
    // When stdout is buffered, the notice on stderr could otherwise appear first, and its "the
    // line above" would point at nothing.
    std::fflush(stdout);
    std::fprintf(stderr,
                 "corvath-mkmanifest: wrote the private key to %s, readable by you alone.\n"
                 "Keep it secret and off the patch server; the line above is its public key.\n",
                 path_utf8(args.key).c_str());
    return 0;
}

// Whoever can read the private key can publish for every player: say so
// when others than its owner may, though the key still works.
sign::SigningKey load_key(const fs::path& pem) {
    // Loading stays outside the try block: a key that cannot be loaded ends the command through
    // main's handler, while a failed permission check below only warns.
    sign::SigningKey key = sign::SigningKey::load(pem);
    try {
        if (const auto others = corvath::platform::others_may_read(pem))
            std::fprintf(stderr,
                         "corvath-mkmanifest: warning: others than its owner may read the private "
                         "key %s\n(%s).\nWhoever reads it can publish for every player.\n",
                         path_utf8(pem).c_str(), others->c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvath-mkmanifest: warning: cannot tell who may read %s: %s\n",
                     path_utf8(pem).c_str(), e.what());
    }
    return key;
}

// Turns the parsed arguments into PublishOptions, runs the publication and prints its summary. An
// exception from any step passes to main, so the "wrote" lines appear only after publish has
// returned.
int publish(const Arguments& args) {
    // Declared here because options.key points into it: it must outlive the call to publish, and
    // its public key is printed at the end.
    std::optional<sign::SigningKey> key;
    if (!args.key.empty()) key = load_key(args.key);
    corvath::tools::ProgressLine line;
    corvath::tools::PublishOptions options;
    options.key = key ? &*key : nullptr;
    options.serial = args.serial;
    options.force = args.force;
    options.channel = args.channel;
    // The clock is floored to whole seconds because options.expires is a sys_seconds, which a
    // finer time point does not convert to implicitly. With 30 days, the manifest expires
    // 2,592,000 seconds from now.
    if (args.expires_days)
        options.expires =
            std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) +
            std::chrono::days(*args.expires_days);
    // These two are tested for presence, not for being non-zero: a given 0 must reach publish,
    // where it turns the tables or the patches off, while an absent option leaves the default of
    // PublishOptions in place.
    if (args.delta_block) options.delta_block = *args.delta_block;
    if (args.patch_depth) options.patch_depth = *args.patch_depth;
    options.mirrors = args.mirrors;
    // Captures the progress line by reference, so options must not be used after this function
    // returns.
    options.progress = [&](const corvath::tools::PublishProgress& p) {
        line.update({corvath::tools::Gauge{p.files_done, p.files},
                     corvath::tools::Gauge{p.bytes_done, p.bytes}, 0});
    };
    const auto s = corvath::tools::publish(args.client, args.out, options);
    // Ends the progress display before the summary is printed, so the two do not mix.
    line.finish();
    // The casts are needed because std::uint64_t is unsigned long on some platforms, and %llu
    // takes unsigned long long only.
    std::printf("wrote %s: %zu files, %llu bytes, serial %llu\n",
                path_utf8(args.out / "manifest.json").c_str(), s.files,
                static_cast<unsigned long long>(s.bytes),
                static_cast<unsigned long long>(s.serial));
    std::printf("wrote %s: %zu copies\n", path_utf8(args.out / "files").c_str(), s.copies);
    if (!args.channel.empty()) std::printf("channel %s\n", args.channel.c_str());
    for (const std::string& url : args.mirrors) std::printf("mirror %s\n", url.c_str());
    if (options.expires)
        std::printf("expires %s\n", corvath::text::format_utc(*options.expires).c_str());
    // With no file large enough, or with block size 0, the count stays 0 and the line is left out.
    if (s.delta_tables > 0)
        std::printf("wrote %s: %zu block tables, %llu bytes\n",
                    path_utf8(args.out / "delta").c_str(), s.delta_tables,
                    static_cast<unsigned long long>(s.delta_bytes));
    if (s.patches > 0)
        std::printf("listed %zu patches in %s, %zu made now, %llu bytes\n", s.patches,
                    path_utf8(args.out / "patch").c_str(), s.patches_made,
                    static_cast<unsigned long long>(s.patch_bytes));
    // Tests the same optional that decided options.key, so the line appears just when the manifest
    // was signed.
    if (key)
        std::printf("wrote %s: signed by %s\n", path_utf8(args.out / "manifest.json.sig").c_str(),
                    key->public_key().c_str());
    return 0;
}

// Signs one archive with the same key loading, and so the same permission warning, as publish. The
// returned statement holds the size and digest that are printed below.
int sign_archive(const Arguments& args) {
    const sign::SigningKey key = load_key(args.key);
    corvath::tools::ProgressLine line;
    const auto statement = corvath::tools::sign_archive(
        args.archive, key, [&](std::uint64_t done, std::uint64_t size) {
            // There is one archive and no file count to show, so the first gauge is left empty and
            // only bytes are reported.
            line.update({std::nullopt, corvath::tools::Gauge{done, size}, 0});
        });
    line.finish();
    fs::path sig = args.archive;
    // Appending keeps the archive's own extension: client.zip becomes client.zip.sig, where
    // replace_extension would give client.sig. The path is built here only for the message.
    sig += ".sig";
    std::printf("wrote %s: %llu bytes, sha256 %s, signed by %s\n", path_utf8(sig).c_str(),
                static_cast<unsigned long long>(statement.size), statement.sha256.c_str(),
                key.public_key().c_str());
    return 0;
}

}  // namespace

// Exit status is 0 on success or --help, 1 when a command throws, and 2 when the arguments cannot
// be parsed, so scripts can tell a wrong call from a failed run.
int main(int argc, char** argv) {
    // UTF-8 whatever the Windows code page: folders may be named in Chinese.
    std::vector<std::string> words = corvath::platform::utf8_args(argc, argv);
    // Drops the program name, which parse_arguments is not meant to see. The check matters because
    // a program may be started with no arguments at all, and erasing from an empty vector is
    // undefined.
    if (!words.empty()) words.erase(words.begin());
    std::string problem;
    const auto args = corvath::tools::parse_arguments(words, &problem);
    if (!args) {
        std::fprintf(stderr,
                     "corvath-mkmanifest: %s\n"
                     "corvath-mkmanifest --help shows how to call it.\n",
                     problem.c_str());
        return 2;
    }
    // The commands report failure by throwing; this is the one place where that becomes a message
    // and an exit status.
    try {
        switch (args->command) {
            case corvath::tools::Command::help:
                usage();
                return 0;
            case corvath::tools::Command::keygen:
                return keygen(*args);
            case corvath::tools::Command::sign_archive:
                return sign_archive(*args);
            // Leaves the switch for the return below it, so every path through the try block ends
            // in a return.
            case corvath::tools::Command::publish:
                break;
        }
        return publish(*args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvath-mkmanifest: %s\n", e.what());
        return 1;
    }
}
