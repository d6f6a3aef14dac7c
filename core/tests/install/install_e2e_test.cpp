// corvath-update --install against a real nginx on loopback: a zipped client
// wrapped in one folder, and the patch manifest of that same client.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "corvath/core/base/constants.h"
#include "corvath/core/base/hash.h"
#include "corvath/core/sign/archive_statement.h"
#include "nginx_server.h"
#include "run.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using corvath::testing::ChildProcess;
using corvath::testing::Command;
using corvath::testing::NginxServer;
using corvath::testing::TempDir;

namespace {

// Serves three uses: a path below site/, the tail of the download URL and the text searched for in
// the access log. It therefore keeps forward slashes and has no leading one.
const std::string ZIP_REL = "downloads/corvath-world-client.zip";
// Info-ZIP zip on Linux stores such a name as UTF-8 without the UTF-8 flag.
const std::string UTF8_FILE = "数据/说明.txt";

// Runs one of the programs that make the test's files; it must end well.
void make_with(const Command& command) {
    // A failed ASSERT leaves just the function it stands in, so callers wrap this one in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    const auto ran = corvath::testing::run(command);
    ASSERT_TRUE(ran.ok()) << command.args.front() << " ended with " << ran.exit_code << ": "
                          << ran.err;
}

// site/downloads/corvath-world-client.zip and site/patch/manifest.json, of a
// client of about `megabytes` in `file_count` files.
void make_site(const fs::path& work, int megabytes = 40, int file_count = 150) {
    fs::path tree = work / "tree";
    // zip does not create the folder of its output file, so it has to exist before the zip step.
    fs::create_directories(work / "site" / "downloads");
    ASSERT_NO_FATAL_FAILURE(
        make_with({.args = {"python3", MAKE_CLIENT_TREE, tree.string(), std::to_string(megabytes),
                            std::to_string(file_count)}}));
    // The non-ASCII member is added before zipping and hashing, so that archive and manifest both
    // hold it.
    fs::create_directories(tree / "Corvath" / "数据");
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file before zip reads it.
    std::ofstream(tree / "Corvath" / UTF8_FILE) << "说明";
    // Running inside `tree` makes the member names start with "Corvath/", which gives the archive
    // its single wrapping folder.
    ASSERT_NO_FATAL_FAILURE(make_with(
        {.args = {"zip", "-q", "-r", (work / "site" / ZIP_REL).string(), "Corvath"}, .dir = tree}));
    // Manifest keys leave the wrapping folder out: the archive has Corvath/数据/说明.txt, the manifest
    // 数据/说明.txt. They are relative to the client root, where the unwrapped files end up.
    nlohmann::json files = nlohmann::json::object();
    // Sizes and hashes come from the same tree that was zipped. An intact install therefore
    // matches the manifest, and the update check after it has nothing to replace.
    for (const auto& e : fs::recursive_directory_iterator(tree / "Corvath")) {
        if (!e.is_regular_file()) continue;
        files[fs::relative(e.path(), tree / "Corvath").generic_string()] = {
            {"sha256", corvath::core::sha256_file(e.path().string())}, {"size", e.file_size()}};
    }
    fs::create_directories(work / "site" / "patch");
    std::ofstream(work / "site" / "patch" / "manifest.json")
        << nlohmann::json{{"files", files}}.dump();
}

// Expects one JSON value per line. A line that is not JSON throws and fails the test, while a log
// that cannot be opened gives an empty vector, which is why callers assert that it is not empty
// before using back().
std::vector<nlohmann::json> records(const fs::path& out) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// Looks at the earliest record of the type, and gives 0 when there is none. Every record up to it
// must have a "type", because operator[] on a const object does not add a missing key.
std::uint64_t first_of(const std::vector<nlohmann::json>& lines, const std::string& type) {
    for (const auto& l : lines)
        if (l["type"] == type) return l["bytes"].get<std::uint64_t>();
    return 0;
}

TEST(InstallEndToEnd, KilledInstallResumesAndTheUpdateCheckFindsTheClientCurrent) {
    TempDir tmp;
    ASSERT_NO_FATAL_FAILURE(make_site(tmp.path()));
    // Taken before the server starts, as the measure for how far the first run gets and for the
    // total that the second run reports.
    const std::uint64_t zip_size = fs::file_size(tmp.path() / "site" / ZIP_REL);

    // Slow enough for the first run to be stopped half-way.
    ::setenv("NGINX_LIMIT_RATE", "8m", 1);
    // The rate limit is in the environment just while this constructor runs, so servers that later
    // tests build in the same process do not pick it up.
    NginxServer nginx(tmp.path() / "site");
    ::unsetenv("NGINX_LIMIT_RATE");

    const fs::path client = tmp.path() / "client";
    const fs::path part = client / "_corvath_client.zip.part";
    // Both runs get the same arguments, so the second one meets the partial file of the first in
    // the same client folder.
    const std::vector<std::string> args{
        CORVATH_UPDATE_PATH, "--install",     "--zip-url",  nginx.url() + "/" + ZIP_REL,
        "--client",          client.string(), "--base-url", nginx.url() + "/patch"};

    // Each run has its own log; the checks below must see records of the second run alone.
    ChildProcess first({.args = args, .out = tmp.path() / "first.log"});
    std::error_code ec;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // While the file is missing, file_size returns the largest value and sets ec, so the size
    // comparison alone would end the loop at once; `|| ec` keeps it waiting. For a zip of
    // 40,000,000 bytes the loop ends once 10,000,000 are on disk.
    while (fs::file_size(part, ec) < zip_size / 4 || ec) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the download did not start";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    first.kill();
    // The process must be gone before the size is read, or the partial file could still grow after
    // `have` was taken.
    first.wait();
    const std::uint64_t have = fs::file_size(part);
    // Had the whole archive arrived before the kill, there would be nothing left to resume and the
    // checks below would prove nothing.
    ASSERT_LT(have, zip_size);

    ChildProcess second({.args = args, .out = tmp.path() / "second.log"});
    EXPECT_EQ(second.wait(), 0);
    auto lines = records(tmp.path() / "second.log");
    ASSERT_FALSE(lines.empty());
    // The total is the size of the whole archive, not of the part still to come. A missing record
    // gives 0 and fails here too.
    EXPECT_EQ(first_of(lines, "total"), zip_size);
    EXPECT_GT(first_of(lines, "progress"), have);  // continued, not started over
    // Records are compared as whole objects, so one with a further field would not match.
    // "cold_done" may stand anywhere in the log, but "done" has to be the last record.
    EXPECT_NE(std::find(lines.begin(), lines.end(), nlohmann::json{{"type", "cold_done"}}),
              lines.end());
    EXPECT_EQ(lines.back(), (nlohmann::json{{"type", "done"}}));

    // The path has no Corvath/ in it: the wrapping folder must be dropped on extraction.
    EXPECT_TRUE(fs::is_regular_file(client / "element" / "elementclient.exe"));
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(client / "_corvath_client.zip"));
    std::string access = corvath::testing::read_file(nginx.work_dir() / "access.log");
    // 206 is HTTP's Partial Content. The quote before it closes the request line in the log, so a
    // 206 elsewhere, as in a byte count, does not match.
    EXPECT_NE(access.find("\" 206 "), std::string::npos) << access;
}

int run_install(const std::vector<std::string>& args, const fs::path& log) {
    return corvath::testing::run({.args = args, .out = log}).exit_code;
}

// Counts over the whole life of the server, so a test takes the difference of two calls. The match
// is on the start of a path: a request for the ".sig" beside the archive would count as well,
// which is why this suits runs without keys.
std::size_t archive_requests(const NginxServer& nginx) {
    std::string access = corvath::testing::read_file(nginx.work_dir() / "access.log");
    std::size_t n = 0;
    for (std::size_t pos = 0; (pos = access.find("/" + ZIP_REL, pos)) != std::string::npos; ++pos)
        ++n;
    return n;
}

// What earlier runs can leave in the client root, each followed by one
// install that must end with the client in place and nothing left over.
TEST(InstallEndToEnd, LeftoversOfEarlierRunsEndInAWholeInstall) {
    TempDir tmp;
    ASSERT_NO_FATAL_FAILURE(make_site(tmp.path()));
    // The exact bytes being served, so that the first case can leave a finished archive that is
    // truly the current one.
    const std::string zip = corvath::testing::read_file(tmp.path() / "site" / ZIP_REL);
    NginxServer nginx(tmp.path() / "site");

    struct Case {
        const char* what;
        std::map<std::string, std::string> files;  // left in the client root
        std::size_t requests;                      // for the archive
    };
    // The request counts show how each leftover is treated. A whole archive is used without asking
    // the server. For a zip of 1,000,000 bytes the second case leaves 1,004,096, more than the
    // server has to resume from, and costs a second request. The third leaves 500,000 bytes with
    // an outdated validator, which must be noticed within one request, as appending to them would
    // give a broken archive.
    const Case cases[] = {
        {"an archive left whole by a failed extraction", {{"_corvath_client.zip", zip}}, 0},
        {"a partial file of a bigger, older archive",
         {{"_corvath_client.zip.part", corvath::testing::bytes(zip.size() + 4096, 3)}},
         2},
        {"a partial file of another archive with its validator",
         {{"_corvath_client.zip.part", corvath::testing::bytes(zip.size() / 2, 4)},
          {"_corvath_client.zip.part.validator", "\"5f0c-old\""}},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path client = tmp.path() / "client";
        // Every case starts from an empty root, so leftovers of one cannot help or spoil the next.
        // Removing a folder that does not exist yet is no error.
        fs::remove_all(client);
        fs::create_directories(client);
        for (const auto& [name, content] : c.files)
            std::ofstream(client / name, std::ios::binary) << content;
        // The server is shared by the cases, so its log already holds the requests of earlier
        // ones.
        const std::size_t before = archive_requests(nginx);

        const std::vector<std::string> args{
            CORVATH_UPDATE_PATH, "--install",     "--zip-url",  nginx.url() + "/" + ZIP_REL,
            "--client",          client.string(), "--base-url", nginx.url() + "/patch"};
        EXPECT_EQ(run_install(args, tmp.path() / "run.log"), 0);
        auto lines = records(tmp.path() / "run.log");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), (nlohmann::json{{"type", "done"}})) << lines.back().dump();
        EXPECT_EQ(archive_requests(nginx) - before, c.requests);
        EXPECT_TRUE(fs::is_regular_file(client / "element" / "elementclient.exe"));
        // The archive name lacks the UTF-8 flag. A reader that took it for CP437, the zip default,
        // would put the file under another name and this read would not find it.
        EXPECT_EQ(corvath::testing::read_file(client / UTF8_FILE), "说明");
        // One prefix covers the archive, its .part and the .validator beside that.
        for (const auto& e : fs::directory_iterator(client))
            EXPECT_FALSE(e.path().filename().string().starts_with("_corvath_client")) << e.path();
    }
}

// An install does not wait for its members to reach the disk. One that a
// power cut empties, fills with zeros or takes back is found by the update
// check of the next start, which hashes every file, and fetched again.
TEST(InstallEndToEnd, MembersAPowerCutLostAreFetchedAgainByTheNextCheck) {
    TempDir tmp;
    // A small client will do, since no download has to be caught half-way here.
    ASSERT_NO_FATAL_FAILURE(make_site(tmp.path(), 4, 20));
    // Single files are served from patch/files under their manifest paths. The repair below
    // fetches from there, so the copy has no Corvath/ level either.
    fs::copy(tmp.path() / "tree" / "Corvath", tmp.path() / "site" / "patch" / "files",
             fs::copy_options::recursive);
    NginxServer nginx(tmp.path() / "site");
    const fs::path client = tmp.path() / "client";
    const std::vector<std::string> install{
        CORVATH_UPDATE_PATH, "--install",     "--zip-url",  nginx.url() + "/" + ZIP_REL,
        "--client",          client.string(), "--base-url", nginx.url() + "/patch"};
    ASSERT_EQ(run_install(install, tmp.path() / "install.log"), 0);

    const fs::path exe = client / "element" / "elementclient.exe";
    const fs::path note = client / UTF8_FILE;
    // The installed contents are kept before the damage, to compare with after the repair.
    const std::string exe_bytes = corvath::testing::read_file(exe);
    const std::string note_bytes = corvath::testing::read_file(note);
    // Opening with trunc is what empties the file; nothing is written.
    std::ofstream(exe, std::ios::binary | std::ios::trunc).flush();
    // The size stays right, six zero bytes for the six UTF-8 bytes of 说明, so a check of sizes
    // alone would miss this one.
    std::ofstream(note, std::ios::binary) << std::string(note_bytes.size(), '\0');
    fs::path gone;
    // Takes the last other file the iterator meets. Its order is unspecified, so which file goes
    // missing can differ between machines; the two already damaged are left out to keep three
    // separate kinds of loss.
    for (const auto& e : fs::recursive_directory_iterator(client))
        if (e.is_regular_file() && e.path() != exe && e.path() != note) gone = e.path();
    ASSERT_FALSE(gone.empty());
    const std::string gone_bytes = corvath::testing::read_file(gone);
    fs::remove(gone);

    const fs::path log = tmp.path() / "check.log";
    // Without --install and --zip-url this is the plain update check, so the repair cannot come
    // from the archive.
    ASSERT_EQ(run_install({CORVATH_UPDATE_PATH, "--client", client.string(), "--base-url",
                           nginx.url() + "/patch"},
                          log),
              0);
    auto lines = records(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), (nlohmann::json{{"type", "done"}})) << lines.back().dump();
    EXPECT_EQ(corvath::testing::read_file(exe), exe_bytes);
    EXPECT_EQ(corvath::testing::read_file(note), note_bytes);
    EXPECT_EQ(corvath::testing::read_file(gone), gone_bytes);
}

// With keys, the archive is held to the statement signed beside it: the
// signed one installs, and one changed on the server after signing ends in
// the error with nothing unpacked and nothing of it left.
TEST(InstallEndToEnd, SignedArchiveInstallsAndOneChangedAfterSigningIsRefused) {
    using corvath::core::sign::SigningKey;
    TempDir tmp;
    ASSERT_NO_FATAL_FAILURE(make_site(tmp.path(), 2, 20));
    const fs::path site = tmp.path() / "site";
    const fs::path zip = site / ZIP_REL;
    const std::string archive = corvath::testing::read_file(zip);
    const SigningKey key = SigningKey::generate(tmp.path() / "operator.pem");
    // The statement binds the size and SHA-256 of the archive as it is now. It is written once and
    // stays as it is when the served archive is swapped below.
    std::ofstream(site / (ZIP_REL + ".sig")) << corvath::core::sign::signed_statement(
        {archive.size(), corvath::core::sha256_file(zip.string())}, key);
    // The update check that follows the install verifies its manifest too.
    std::ofstream(site / "patch" / "manifest.json.sig")
        << key.sign(corvath::testing::read_file(site / "patch" / "manifest.json"));
    NginxServer nginx(site);

    std::string changed = archive;
    // Flips one bit in the middle and keeps the length, so the size in the statement still fits
    // and the hash alone gives the change away.
    changed[changed.size() / 2] ^= 0x01;
    struct Case {
        const char* what;
        std::string served;
        int exit;
    };
    const Case cases[] = {
        {"the signed archive", archive, 0},
        {"an archive changed after signing", changed, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Swaps the archive under the running server. The temporary stream closes with the
        // statement, so the file is complete before the installer asks for it.
        std::ofstream(zip, std::ios::binary | std::ios::trunc) << c.served;
        const fs::path client = tmp.path() / "client";
        // The folder is not made again here, so the installer has to create it.
        fs::remove_all(client);
        const std::vector<std::string> args{
            CORVATH_UPDATE_PATH, "--install",     "--zip-url",  nginx.url() + "/" + ZIP_REL,
            "--client",          client.string(), "--base-url", nginx.url() + "/patch",
            "--manifest-keys",   key.public_key()};
        EXPECT_EQ(run_install(args, tmp.path() / "run.log"), c.exit);
        auto lines = records(tmp.path() / "run.log");
        ASSERT_FALSE(lines.empty());
        if (c.exit == 0) {
            EXPECT_EQ(lines.back(), (nlohmann::json{{"type", "done"}})) << lines.back().dump();
            EXPECT_TRUE(fs::is_regular_file(client / "element" / "elementclient.exe"));
        } else {
            EXPECT_EQ(lines.back()["type"], "error");
            // Ties the refusal to the mismatch between archive and signature; any other error,
            // such as a failed download, would end in a record too but not with this text.
            EXPECT_NE(lines.back()["text"].get<std::string>().find("安装包与签名不符"),
                      std::string::npos)
                << lines.back().dump();
            // Neither members nor the downloaded archive may remain. is_empty throws on a missing
            // path, so the folder itself must still be there.
            EXPECT_TRUE(fs::is_empty(client));
        }
    }
}

}  // namespace
