// corvath-update --audit against a patch that corvath-mkmanifest published
// and nginx serves, damaged on the server in the ways an upload goes wrong,
// and against a server that ignores byte ranges.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "corvath/core/base/sha256_stream.h"
#include "corvath/core/sign/archive_statement.h"
#include "corvath/core/sign/signature.h"
#include "corvath/text/utc_time.h"
#include "fake_server.h"
#include "nginx_server.h"
#include "publish.h"
#include "run.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using corvath::testing::bytes;
using corvath::testing::FakeServer;
using corvath::testing::NginxServer;
using corvath::testing::read_file;
using corvath::testing::Reply;
using corvath::testing::TempDir;
using Lines = std::vector<std::string>;

// The output of one audit, split by position and not by wording, so a warning also lands in
// problems.
struct AuditRun {
    Lines problems;       // every line before the summary
    std::string summary;  // the last line
    int exit_code = -1;
};

// `args` are split at the spaces: none of the tests' arguments holds one.
// The built-in archive (on a reserved address) is left out unless a test
// names one with --zip-url.
AuditRun run_audit(const std::string& args) {
    std::vector<std::string> argv = {CORVATH_UPDATE_PATH, "--audit"};
    if (args.find("--zip-url") == std::string::npos) argv.push_back("--no-archive");
    std::istringstream words(args);
    // Extraction skips any run of spaces, so a caller may put an empty mode before " --base-url"
    // without passing an empty argument.
    for (std::string word; words >> word;) argv.push_back(word);
    const auto ran = corvath::testing::run({.args = argv});
    AuditRun run;
    run.problems = ran.lines();
    run.exit_code = ran.exit_code;
    // An audit that prints nothing leaves summary empty; back() and pop_back() need at least one
    // line.
    if (!run.problems.empty()) {
        run.summary = run.problems.back();
        run.problems.pop_back();
    }
    return run;
}

// A small client: nested folders, an empty file, a key that needs escaping.
class AuditEndToEnd : public ::testing::Test {
protected:
    // src is the client to publish and patch is the folder the server then serves. Each test gets
    // a fresh pair, so it can damage the files without touching another test's.
    TempDir src, patch;

    void SetUp() override {
        src.write("element/elementclient.exe", "game");
        src.write("data/empty.dat", "");
        src.write("data/a b#1.txt", bytes(3000, 7));
        // Adds 40 files to the three above, which makes the 43 that the summaries count. File i
        // lies in folder d(i % 4) and holds 1000 + 37 * i bytes: f5 is in d1, and f10 is in d2
        // with 1370 bytes. Changing these formulas breaks the paths and sizes that the tests spell
        // out.
        for (int i = 0; i < 40; ++i)
            src.write("element/d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".pak",
                      bytes(1000 + 37 * i, i));
        corvath::tools::publish(src.path(), patch.path());
    }
    // The key is used as it stands, without URL escaping: "data/a b#1.txt" is also the name on
    // disk.
    fs::path served(const std::string& key) const { return patch.path() / "files" / key; }
};

// The file with a space and a "#" in its name and the empty file must pass in both modes, so this
// also covers the escaping of URLs and files of 0 bytes.
TEST_F(AuditEndToEnd, IntactPatchHasNoProblem) {
    NginxServer nginx(patch.path());
    for (const char* mode : {"", "--deep"}) {
        AuditRun run = run_audit(std::string(mode) + " --base-url " + nginx.url());
        EXPECT_EQ(run.problems, Lines{}) << mode;
        EXPECT_EQ(run.exit_code, 0) << mode;
        EXPECT_TRUE(run.summary.starts_with("audit: 43 files checked, 0 problems, "))
            << run.summary;
    }
}

// Damages four files and audits twice. The plain run reports three of them, because the rewritten
// file still has its 3000 bytes; only --deep reports that one too.
TEST_F(AuditEndToEnd, FindsRemovedTruncatedAndChangedFiles) {
    fs::remove(served("element/d1/f5.pak"));
    fs::resize_file(served("element/d2/f10.pak"), 100);
    // the same size, other bytes: only the digest can tell
    std::ofstream(served("data/a b#1.txt"), std::ios::binary) << bytes(3000, 8);
    // A missing empty file must be reported as missing, not taken for one that is served with 0
    // bytes.
    fs::remove(served("data/empty.dat"));
    NginxServer nginx(patch.path());

    // The order matters, as the lists are compared line by line: problems are expected sorted by
    // file key, whatever their kind.
    const Lines plain{"missing data/empty.dat (HTTP 404)", "missing element/d1/f5.pak (HTTP 404)",
                      "wrong size element/d2/f10.pak: served 100, manifest 1370"};
    AuditRun run = run_audit("--base-url " + nginx.url());
    EXPECT_EQ(run.problems, plain);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.summary.starts_with("audit: 43 files checked, 3 problems, ")) << run.summary;

    Lines deep = plain;
    // "data/a b#1.txt" sorts before "data/empty.dat", so the extra line belongs at the front.
    deep.insert(deep.begin(), "wrong digest data/a b#1.txt");
    run = run_audit("--deep --base-url " + nginx.url());
    EXPECT_EQ(run.problems, deep);
    EXPECT_EQ(run.exit_code, 1);
}

// The manifest stays the same throughout and only the signature file beside it changes. Each case
// but the first must give exactly one problem, as the client files are intact.
TEST_F(AuditEndToEnd, ChecksTheManifestSignatureWithKeys) {
    // The keys get a folder of their own, outside the one nginx serves.
    TempDir keys;
    const auto key = corvath::core::sign::SigningKey::generate(keys.path() / "k.pem");
    const auto other = corvath::core::sign::SigningKey::generate(keys.path() / "o.pem");
    const std::string manifest = read_file(patch.path() / "manifest.json");
    const std::string url = "/manifest.json.sig";
    struct Case {
        const char* name;
        std::string sig;  // empty: no signature file
        Lines problems;
    };
    NginxServer nginx(patch.path());
    const std::string sig_url = nginx.url() + url;
    // For "one byte changed" the right key signs the manifest plus one space. The served manifest
    // then no longer matches what was signed, and the message is the same as for an unlisted key.
    const Case cases[] = {
        {"signed", key.sign(manifest), {}},
        {"other key",
         other.sign(manifest),
         {"bad signature " + sig_url + ": made by no listed key"}},
        {"one byte changed",
         key.sign(manifest + " "),
         {"bad signature " + sig_url + ": made by no listed key"}},
        {"no signature", "", {"missing signature " + sig_url + " (HTTP 404)"}},
    };
    for (const Case& c : cases) {
        // Clears the previous case's signature, which "no signature" would otherwise still find.
        // In the first round there is nothing to remove, which fs::remove does not treat as an
        // error.
        fs::remove(patch.path() / "manifest.json.sig");
        if (!c.sig.empty()) patch.write("manifest.json.sig", c.sig);
        // Only key is listed, so a signature by other is well made and must still be turned down.
        AuditRun run =
            run_audit("--manifest-keys " + key.public_key() + " --base-url " + nginx.url());
        EXPECT_EQ(run.problems, c.problems) << c.name;
        EXPECT_EQ(run.exit_code, c.problems.empty() ? 0 : 1) << c.name;
    }
}

// A manifest the launchers would refuse for its channel, its serial or its
// age is a problem even when its signature holds.
TEST_F(AuditEndToEnd, ReportsAManifestOfAnotherChannelOrPastItsExpiry) {
    TempDir keys;
    const auto key = corvath::core::sign::SigningKey::generate(keys.path() / "k.pem");
    const auto published = nlohmann::json::parse(read_file(patch.path() / "manifest.json"));
    NginxServer nginx(patch.path());
    const std::string url = nginx.url() + "/manifest.json";
    // The clock is read once and cut to whole seconds, so the times written into the manifests and
    // those in the expected messages come out as identical text.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const auto when = [&](std::chrono::hours from_now) {
        return corvath::text::format_utc(now + from_now);
    };
    // With a day allowed for clocks, a manifest that expired 49 hours ago has been refused for 49
    // - 24 = 25 hours. The cases at 2 and 23 hours are still inside that day and get the other
    // message.
    const std::string long_ago = when(std::chrono::hours(-49));
    // members is laid over the published manifest: a key it names is added or replaced, and the
    // rest stays as published.
    struct Case {
        const char* audit_args;
        nlohmann::json members;
        Lines problems;
    };
    // A channel has to match on both sides, and having none on both sides counts as a match. The
    // minimum serial is inclusive: serial 1 passes a minimum of 1 and fails one of 42. The case
    // with two faults expects both lines, channel before serial.
    const Case cases[] = {
        {"", {}, {}},
        {"--manifest-channel live", {{"channel", "live"}}, {}},
        {"--manifest-channel live",
         {},
         {"refused manifest " + url + ": channel none, launchers take \"live\""}},
        {"",
         {{"channel", "beta"}},
         {"refused manifest " + url + ": channel \"beta\", launchers take none"}},
        {"", {{"expires", when(std::chrono::hours(14 * 24))}}, {}},
        // Past, though within the day allowed for clocks: refused by every
        // launcher whose clock runs ahead, and soon by all.
        {"",
         {{"expires", when(std::chrono::hours(-2))}},
         {"refused manifest " + url + ": expired " + when(std::chrono::hours(-2)) +
          ", refused by launchers whose clocks run ahead, soon by all"}},
        {"",
         {{"expires", when(std::chrono::hours(-23))}},
         {"refused manifest " + url + ": expired " + when(std::chrono::hours(-23)) +
          ", refused by launchers whose clocks run ahead, soon by all"}},
        // Published into a fresh folder (serial 1) for launchers built with
        // a minimum serial of 42.
        {"--manifest-channel live --min-serial 42",
         {{"channel", "live"}},
         {"refused manifest " + url + ": serial 1, launchers take 42 or higher"}},
        {"--min-serial 1", {}, {}},
        {"--min-serial 2", {{"serial", 43}}, {}},
        {"--min-serial 1",
         {{"channel", "beta"}, {"serial", 0}},
         {"refused manifest " + url + ": channel \"beta\", launchers take none",
          "refused manifest " + url + ": serial 0, launchers take 1 or higher"}},
        {"",
         {{"expires", long_ago}},
         {"refused manifest " + url + ": expired " + long_ago + ", refused since " +
          when(std::chrono::hours(-25))}},
        {"",
         {{"expires", "tomorrow"}},
         {"refused manifest " + url + ": malformed \"expires\": \"tomorrow\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.audit_args + c.members.dump());
        nlohmann::json manifest = published;
        // Empty braces make members a null value, and update throws on anything but an object, so
        // null is swapped for an empty object.
        manifest.update(c.members.is_null() ? nlohmann::json::object() : c.members);
        // The same string is written and signed. A signature covers exact bytes, so dumping the
        // JSON a second time with another indent would not do.
        const std::string body = manifest.dump(1) + "\n";
        patch.write("manifest.json", body);
        // Signing every variant anew keeps the signature valid, which leaves the changed members
        // as the only possible cause of a problem.
        patch.write("manifest.json.sig", key.sign(body));
        AuditRun run = run_audit(std::string(c.audit_args) + " --manifest-keys " +
                                 key.public_key() + " --base-url " + nginx.url());
        EXPECT_EQ(run.problems, c.problems);
        EXPECT_EQ(run.exit_code, c.problems.empty() ? 0 : 1);
    }
}

// A manifest about to expire still passes, with a warning to publish again.
TEST_F(AuditEndToEnd, WarnsOfAManifestThatExpiresWithinDays) {
    TempDir keys;
    const auto key = corvath::core::sign::SigningKey::generate(keys.path() / "k.pem");
    NginxServer nginx(patch.path());
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    // 47 hours ahead is not expired yet but close enough to be warned about; the case 14 days
    // ahead in the test above passes without a word.
    const std::string expires = corvath::text::format_utc(now + std::chrono::hours(47));
    nlohmann::json manifest = nlohmann::json::parse(read_file(patch.path() / "manifest.json"));
    manifest["expires"] = expires;
    const std::string body = manifest.dump(1) + "\n";
    patch.write("manifest.json", body);
    patch.write("manifest.json.sig", key.sign(body));
    AuditRun run = run_audit("--manifest-keys " + key.public_key() + " --base-url " + nginx.url());
    // The warning shows up in run.problems because it comes before the summary line. The audit
    // itself does not count it as a problem: the exit code stays 0 and the summary lists it apart.
    EXPECT_EQ(run.problems, Lines{"warning: manifest " + nginx.url() + "/manifest.json expires " +
                                  expires + ", in 47 h: publish it again before then"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.summary.starts_with("audit: 43 files checked, 0 problems, 1 warning, "))
        << run.summary;
}

// The archive a new install downloads, served beside the patch: with keys
// its statement must be there, signed by a listed key, and give the size
// (and with --deep the digest) of what is served.
TEST_F(AuditEndToEnd, ChecksTheClientArchiveAndItsStatement) {
    TempDir keys;
    const auto key = corvath::core::sign::SigningKey::generate(keys.path() / "k.pem");
    const auto other = corvath::core::sign::SigningKey::generate(keys.path() / "o.pem");
    // --manifest-keys makes the audit check the manifest's signature as well, so without this file
    // each case would show an additional problem.
    patch.write("manifest.json.sig", key.sign(read_file(patch.path() / "manifest.json")));
    const std::string zip = bytes(200000, 9);
    NginxServer nginx(patch.path());
    const std::string zip_url = nginx.url() + "/downloads/client.zip";
    const std::string sig_url = zip_url + ".sig";
    // Signs the size and SHA-256 of bytes_signed, which need not be the bytes served. The cases
    // use that to pair a statement about the whole archive with a shortened or altered one.
    const auto statement = [&](const std::string& bytes_signed,
                               const corvath::core::sign::SigningKey& by) {
        corvath::core::Sha256Stream sha;
        sha.update(bytes_signed.data(), bytes_signed.size());
        return corvath::core::sign::signed_statement({bytes_signed.size(), sha.hex()}, by);
    };
    struct Case {
        const char* name;
        std::string served;     // empty: no archive
        std::string signature;  // empty: no statement
        Lines plain, deep;      // the problems, without keys first
    };
    // As long as zip but with other content, so its size agrees with the statement and only the
    // digest differs. That is why its case expects nothing from the plain run and one line from
    // --deep.
    const std::string changed = bytes(200000, 10);
    const Case cases[] = {
        {"intact", zip, statement(zip, key), {}, {}},
        {"no statement",
         zip,
         "",
         {"missing archive statement " + sig_url + " (HTTP 404): a new install fails"},
         {"missing archive statement " + sig_url + " (HTTP 404): a new install fails"}},
        {"statement by another key",
         zip,
         statement(zip, other),
         {"bad archive statement " + sig_url + ": the archive's signature is invalid"},
         {"bad archive statement " + sig_url + ": the archive's signature is invalid"}},
        {"cut short on the server",
         zip.substr(0, 1000),
         statement(zip, key),
         {"wrong size archive " + zip_url + ": served 1000, statement 200000"},
         {"wrong size archive " + zip_url + ": served 1000, statement 200000"}},
        {"other bytes of the same size",
         changed,
         statement(zip, key),
         {},
         {"wrong digest archive " + zip_url}},
        {"no archive",
         "",
         statement(zip, key),
         {"missing archive " + zip_url + " (HTTP 404)"},
         {"missing archive " + zip_url + " (HTTP 404)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed first, so that a case with an empty member really runs without
        // that file and not with the one left by the case before.
        fs::remove(patch.path() / "downloads/client.zip");
        fs::remove(patch.path() / "downloads/client.zip.sig");
        if (!c.served.empty()) patch.write("downloads/client.zip", c.served);
        if (!c.signature.empty()) patch.write("downloads/client.zip.sig", c.signature);
        for (const char* mode : {"", "--deep "}) {
            AuditRun run = run_audit(std::string(mode) + "--manifest-keys " + key.public_key() +
                                     " --zip-url " + zip_url + " --base-url " + nginx.url());
            // *mode is the first character of the string: it is zero for "", which selects plain,
            // and '-' for "--deep ", which selects deep.
            const Lines& expected = *mode ? c.deep : c.plain;
            EXPECT_EQ(run.problems, expected) << mode;
            EXPECT_EQ(run.exit_code, expected.empty() ? 0 : 1) << mode;
            EXPECT_TRUE(run.summary.starts_with("audit: 43 files and the archive checked, "))
                << run.summary;
        }
    }
    // Without keys an install asks for no statement: only the archive counts.
    EXPECT_EQ(run_audit("--zip-url " + zip_url + " --base-url " + nginx.url()).problems,
              Lines{"missing archive " + zip_url + " (HTTP 404)"});
    // The last case left no archive in place. Writing it back turns the missing archive into a
    // passing run, still without keys.
    patch.write("downloads/client.zip", zip);
    EXPECT_EQ(run_audit("--zip-url " + zip_url + " --base-url " + nginx.url()).exit_code, 0);
}

TEST(AuditFakeServer, ServerThatIgnoresRangesIsReported) {
    FakeServer server;
    const std::string body = bytes(5000, 3);
    Reply whole = Reply::ok(body);
    // The server now answers a range request for this file with the whole body.
    whole.honour_range = false;
    server.set("/files/a.pak", whole);
    server.set("/files/b.pak", Reply::ok(body));
    nlohmann::json m;
    // The entries give a size and no digest, which is enough here because the audit runs without
    // --deep.
    m["files"]["a.pak"] = {{"size", body.size()}};
    m["files"]["b.pak"] = {{"size", body.size()}};
    server.set("/manifest.json", Reply::json(200, m.dump()));

    AuditRun run = run_audit("--base-url " + server.url());
    EXPECT_EQ(run.problems, Lines{"no range support a.pak"});
    EXPECT_EQ(run.exit_code, 1);
    for (const auto& r : server.requests_to("/files/b.pak")) {
        // This range asks for the first byte alone. A server that honours it names the full size
        // in Content-Range, so a size can be checked without fetching the file.
        EXPECT_EQ(r.header("Range"), "bytes=0-0");
        EXPECT_EQ(r.header("User-Agent"), "CorvathLauncher/2.0");
    }
}

TEST(AuditCommandLine, HelpExitsZero) {
    // Starts the program directly, since run_audit would put --audit in front and --help is
    // accepted only by itself.
    const auto help = corvath::testing::run({.args = {CORVATH_UPDATE_PATH, "--help"}});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.starts_with("usage: corvath-update")) << help.out;
}

// Each wrong command line exits 2 and names what is wrong, not the usage.
TEST(AuditCommandLine, WrongCommandLinesAreNamed) {
    // args is what follows the program's path, and named is the message expected after the
    // "corvath-update: " prefix.
    const struct {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"--audit", "--install"}, "--audit and --install do not go together"},
        {{"--audit", "--client", "/tmp"}, "--audit checks the server and takes no --client"},
        {{"--audit", "--bogus"}, "unknown option --bogus"},
        {{"--audit", "--min-serial", "x"}, "--min-serial must be a whole number, got 'x'"},
        {{"--audit", "--min-serial", "-1"}, "--min-serial must be a whole number, got '-1'"},
        {{"--audit", "--min-serial"}, "--min-serial needs a value"},
        {{"--audit", "--manifest-keys", ","}, "--manifest-keys names no key"},
        {{"--audit", "--help"}, "--help goes alone"},
        {{"--deep"}, "--deep goes with --audit only"},
        {{"--no-archive"}, "--no-archive goes with --audit only"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {CORVATH_UPDATE_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto ran = corvath::testing::run({.args = argv});
        // 2 marks a wrong command line, apart from the 1 that an audit with problems ends with.
        EXPECT_EQ(ran.exit_code, 2) << c.named;
        // The whole error output is compared, so a usage text or a second complaint would fail the
        // test.
        EXPECT_EQ(
            corvath::testing::lines_of(ran.err),
            Lines({"corvath-update: " + c.named, "corvath-update --help shows how to call it."}));
        EXPECT_EQ(ran.out, "") << c.named;
    }
}

}  // namespace
