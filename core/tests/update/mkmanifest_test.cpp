// corvath-mkmanifest: what it lists, copies and refuses when publishing, the
// signature, serial, channel and expiry of the manifest, the signing key and
// the archive's signed statement.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "arguments.h"
#include "corvath/core/base/hash.h"
#include "corvath/core/sign/archive_statement.h"
#include "corvath/core/sign/signature.h"
#include "corvath/text/utc_time.h"
#include "publish.h"
#include "run.h"
#include "sign_archive.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace sign = corvath::core::sign;
using corvath::testing::read_file;
using corvath::testing::TempDir;

// Follows links, so it gives the inode of the file a path leads to. A failed stat leaves the
// zeroed struct as it is and yields 0. Inode numbers can only be compared within one filesystem.
ino_t inode(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_ino;
}

// Three real files become five entries, because links that stay inside the client folder are
// followed: a.pck is listed under element/sub and again under alias, and readme.txt again as
// element/readme_link.
TEST(MkManifest, PublishesEveryFileWithSlashKeysAsCopies) {
    TempDir client, out;
    client.write("element/elementclient.exe", "game");
    client.write("element/sub/a.pck", "");
    client.write("readme.txt", "hello");
    // A relative link target is resolved from the folder that holds the link, so this one starts
    // at the client root, while the "../readme.txt" below starts at element/.
    fs::create_directory_symlink("element/sub", client.path() / "alias");
    fs::create_symlink("../readme.txt", client.path() / "element/readme_link");

    auto summary = corvath::tools::publish(client.path(), out.path());
    EXPECT_EQ(summary.files, 5u);
    // elementclient.exe gives 4, readme.txt 5 and readme_link 5 again, 14 in all. The two listings
    // of the empty a.pck add nothing, and the total counts a linked file once per path.
    EXPECT_EQ(summary.bytes, 4u + 5 + 5);
    auto m = nlohmann::json::parse(read_file(out.path() / "manifest.json"));
    // An empty file is listed like the others, with size 0 and the SHA-256 of no input. Comparing
    // the whole object also fixes that an entry has these two members and no more.
    EXPECT_EQ(m["files"]["element/sub/a.pck"],
              nlohmann::json(
                  {{"sha256", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                   {"size", 0}}));
    EXPECT_EQ(m["files"]["readme.txt"]["size"], 5);
    EXPECT_TRUE(m["files"].contains("alias/a.pck"));
    EXPECT_EQ(m["files"]["element/readme_link"]["sha256"], m["files"]["readme.txt"]["sha256"]);
    // The link is served as a file with the target's content. Reading through a link would give
    // the same text, so the count of copies below is needed as well.
    EXPECT_EQ(read_file(out.path() / "files/element/readme_link"), "hello");
    EXPECT_EQ(summary.copies, 5u);

    // The served bytes are the published ones, whatever happens to the
    // client folder afterwards.
    EXPECT_NE(inode(out.path() / "files/element/elementclient.exe"),
              inode(client.path() / "element/elementclient.exe"));
    // Opening with both in and out keeps the file from being truncated or recreated, so the bytes
    // change in place under the same inode. If the served file were a hard link to it, the next
    // check would read "GAME".
    std::ofstream(client.path() / "element/elementclient.exe",
                  std::ios::binary | std::ios::in | std::ios::out)
        << "GAME";
    EXPECT_EQ(read_file(out.path() / "files/element/elementclient.exe"), "game");
    // The iterator does not descend into linked folders, so alias has to be a real folder in the
    // output for its a.pck to be counted. A leftover temporary file would push the count above
    // five.
    std::size_t entries = 0;
    for (const auto& e : fs::recursive_directory_iterator(out.path() / "files"))
        entries += e.is_regular_file();
    EXPECT_EQ(entries, 5u);  // no temporary copy left behind
}

// The overlap is refused in both directions, for equal folders, and when only the resolved paths
// overlap. Each case also checks that nothing was written before the refusal.
TEST(MkManifest, RefusesFoldersThatOverlapAndLeavesTheClientAlone) {
    struct Case {
        const char* what;
        std::string client, out;
    };
    // Paths are relative to a fresh top folder. The two link cases look like unrelated siblings by
    // name: link_to_files beside srv leads to srv/files, which is inside srv, so comparing the
    // path text alone would miss the overlap.
    const Case cases[] = {
        {"client inside the output", "srv/files", "srv"},
        {"output inside the client", "client", "client/patch"},
        {"the same folder", "client", "client"},
        {"the same folder through a link", "client", "link_to_client"},
        {"client inside the output through a link", "link_to_files", "srv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tree for each case, so that whatever one case might write cannot hide or cause a
        // failure in the next.
        TempDir top;
        top.write("srv/files/a.txt", "data");
        top.write("srv/files/element/x", "x");
        top.write("client/a.txt", "data");
        fs::create_directory_symlink(top.path() / "client", top.path() / "link_to_client");
        fs::create_directory_symlink(top.path() / "srv/files", top.path() / "link_to_files");
        EXPECT_THROW(corvath::tools::publish(top.path() / c.client, top.path() / c.out),
                     std::runtime_error);
        EXPECT_EQ(read_file(top.path() / "srv/files/a.txt"), "data");
        EXPECT_EQ(read_file(top.path() / "client/a.txt"), "data");
        // Neither the output folder nor a manifest may appear. In the cases with srv as output,
        // its existing files are the client's own files, so a late refusal could already have
        // overwritten them.
        EXPECT_FALSE(fs::exists(top.path() / "client/patch"));
        EXPECT_FALSE(fs::exists(top.path() / "srv/manifest.json"));
    }
}

// A refusal is an empty optional, not an exception, which is why accepted results are asserted
// before they are dereferenced.
TEST(MkManifest, CommandLineTakesTwoFoldersAndRefusesOptions) {
    using corvath::tools::parse_arguments;
    auto args = parse_arguments({"client", "out"});
    ASSERT_TRUE(args);
    EXPECT_EQ(args->client, "client");
    EXPECT_EQ(args->out, "out");
    // Besides a wrong number of folders, this covers an option without its value, options mixed
    // with a folder, and a lone "-", which is not taken as a folder name.
    const std::vector<std::vector<std::string>> refused{
        {},          {"client"},    {"a", "b", "c"},   {"--keygen"},
        {"x", "-o"}, {"-h", "out"}, {"--help", "out"}, {"-", "out"},
    };
    for (const auto& r : refused) EXPECT_FALSE(parse_arguments(r)) << ::testing::PrintToString(r);
    // A folder whose name starts with a dash is still reachable after "--".
    args = parse_arguments({"--", "-client", "out"});
    ASSERT_TRUE(args);
    EXPECT_EQ(args->client, "-client");
}

TEST(MkManifest, CommandLineOfTheSigningCommands) {
    using corvath::tools::Command;
    using corvath::tools::parse_arguments;
    // One command line and everything the parser should fill in from it. Fields a command does not
    // use are expected to stay empty, so a value that lands in the wrong field is noticed.
    struct Accepted {
        std::vector<std::string> args;
        Command command;
        std::string key, client, out, archive;
        std::optional<std::uint64_t> serial;
    };
    // Options may stand before, between or after the folders. After "--" everything is a path, so
    // "--serial" there is the output folder. Serial 0 is a given value and differs from no serial,
    // and 18446744073709551615 is the largest that fits 64 bits.
    const Accepted accepted[] = {
        {{"c", "o"}, Command::publish, "", "c", "o", "", std::nullopt},
        {{"--sign", "k.pem", "c", "o"}, Command::publish, "k.pem", "c", "o", "", std::nullopt},
        {{"c", "--sign", "k.pem", "o", "--serial", "7"},
         Command::publish,
         "k.pem",
         "c",
         "o",
         "",
         7},
        {{"c", "o", "--serial", "0"}, Command::publish, "", "c", "o", "", 0},
        {{"--serial", "18446744073709551615", "c", "o"},
         Command::publish,
         "",
         "c",
         "o",
         "",
         ~std::uint64_t{0}},
        {{"--sign", "k", "--", "-c", "--serial"}, Command::publish, "k", "-c", "--serial", "", {}},
        {{"--keygen", "k.pem"}, Command::keygen, "k.pem", "", "", "", std::nullopt},
        {{"--sign-archive", "k.pem", "client.zip"},
         Command::sign_archive,
         "k.pem",
         "",
         "",
         "client.zip",
         std::nullopt},
        {{"--sign-archive", "k.pem", "--", "-a.zip"},
         Command::sign_archive,
         "k.pem",
         "",
         "",
         "-a.zip",
         std::nullopt},
    };
    for (const auto& a : accepted) {
        SCOPED_TRACE(::testing::PrintToString(a.args));
        const auto args = parse_arguments(a.args);
        ASSERT_TRUE(args);
        EXPECT_EQ(args->command, a.command);
        EXPECT_EQ(args->key, a.key);
        EXPECT_EQ(args->client, a.client);
        EXPECT_EQ(args->out, a.out);
        EXPECT_EQ(args->archive, a.archive);
        EXPECT_EQ(args->serial, a.serial);
    }
    // In the first line "--sign" takes "c" as its key file, which leaves "o" as the only folder.
    // In the second, the value would itself be an option. 18446744073709551616 is one more than 64
    // bits hold and must be refused, not wrapped round to 0.
    const std::vector<std::vector<std::string>> refused{
        // a missing, repeated or option-like value
        {"--sign", "c", "o"},
        {"--sign", "--serial", "1", "c", "o"},
        {"--sign", "k", "--sign", "k", "c", "o"},
        {"c", "o", "--serial"},
        {"--serial", "1", "--serial", "1", "c", "o"},
        {"--serial=1", "c", "o"},
        // serials that are not non-negative whole numbers
        {"c", "o", "--serial", "-1"},
        {"c", "o", "--serial", "+1"},
        {"c", "o", "--serial", "1.5"},
        {"c", "o", "--serial", " 1"},
        {"c", "o", "--serial", ""},
        {"c", "o", "--serial", "18446744073709551616"},
        // paths or options a command does not take
        {"--keygen", "k", "extra"},
        {"--keygen", "k", "--serial", "1"},
        {"--keygen", "k", "--sign", "k", "c", "o"},
        {"--keygen", "k", "--sign-archive", "k", "a.zip"},
        {"--sign-archive", "k"},
        {"--sign-archive", "k", "a.zip", "b.zip"},
        {"--sign-archive", "k", "a.zip", "--serial", "1"},
        {"--sign", "k", "c"},
        {"--sign", "k", "c", "o", "x"},
    };
    for (const auto& r : refused) EXPECT_FALSE(parse_arguments(r)) << ::testing::PrintToString(r);
}

// The block size of the delta tables: a power of two in the span a launcher
// accepts, or 0 for none; publishing only.
TEST(MkManifest, CommandLineDeltaBlockSize) {
    using corvath::tools::parse_arguments;
    // The accepted span runs from 512 to 1048576. 256 and 2097152 are the powers of two just
    // outside it, and 5000 lies inside it without being a power of two. An empty optional marks a
    // value the parser must refuse.
    const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases{
        {"512", 512}, {"8192", 8192},  {"1048576", 1048576}, {"0", 0},   {"256", {}},
        {"5000", {}}, {"2097152", {}}, {"-1", {}},           {"4k", {}},
    };
    for (const auto& [value, block] : cases) {
        SCOPED_TRACE(value);
        const auto args = parse_arguments({"c", "o", "--delta-block", value});
        // Stops the test on a mismatch. Past this line, args is set exactly when the case expects
        // a block size, so the comparison below covers each accepted value.
        ASSERT_EQ(args.has_value(), block.has_value());
        if (args) {
            EXPECT_EQ(args->delta_block, block);
        }
    }
    EXPECT_FALSE(parse_arguments({"--keygen", "k", "--delta-block", "4096"}));
    // Leaving the option out is kept apart from "--delta-block 0": the first gives an empty
    // optional, the second an optional holding 0.
    EXPECT_EQ(parse_arguments({"c", "o"})->delta_block, std::nullopt);
}

// --mirror, repeatable: http:// and https:// base URLs only, each listed once
// in the manifest's "mirrors" in the order given.
TEST(MkManifest, MirrorsAreCheckedAndListedInTheManifest) {
    using corvath::tools::parse_arguments;
    const auto args =
        parse_arguments({"c", "o", "--mirror", "https://m1.example/patch/", "--mirror",
                         "http://m2.example:8080", "--mirror", "https://m1.example/patch"});
    ASSERT_TRUE(args);
    EXPECT_EQ(args->mirrors,
              (std::vector<std::string>{"https://m1.example/patch", "http://m2.example:8080"}));
    // The last one has an accepted scheme but no host after it, so checking the prefix alone is
    // not enough.
    for (const char* bad : {"file:///srv/patch", "m.example", "ftp://m.example", "http://"})
        EXPECT_FALSE(parse_arguments({"c", "o", "--mirror", bad})) << bad;
    EXPECT_FALSE(parse_arguments({"c", "o", "--mirror"}));
    EXPECT_FALSE(parse_arguments({"--keygen", "k", "--mirror", "http://m.example"}));
    EXPECT_TRUE(parse_arguments({"c", "o"})->mirrors.empty());

    TempDir client, out;
    client.write("a.txt", "a");
    corvath::tools::PublishOptions options;
    options.mirrors = args->mirrors;
    corvath::tools::publish(client.path(), out.path(), options);
    auto m = nlohmann::json::parse(read_file(out.path() / "manifest.json"));
    EXPECT_EQ(m["mirrors"], nlohmann::json(args->mirrors));
    // Publishes again into the same folder without options. The mirrors come from the options of
    // each publication and are not carried over from the manifest being replaced, and an empty
    // list leaves the member out altogether.
    corvath::tools::publish(client.path(), out.path());
    EXPECT_FALSE(
        nlohmann::json::parse(read_file(out.path() / "manifest.json")).contains("mirrors"));
}

// Three refusals are checked on one client folder. Each obstacle is removed before the next is set
// up, because otherwise the earlier one would go on causing the exception.
TEST(MkManifest, RefusesLinksOutOfTheClientAndOutputInsideIt) {
    TempDir outside, client, out;
    outside.write("secret", "x");
    client.write("a", "a");
    fs::create_symlink(outside.path() / "secret", client.path() / "escape");
    EXPECT_THROW(corvath::tools::publish(client.path(), out.path()), std::runtime_error);
    EXPECT_FALSE(fs::exists(out.path() / "manifest.json"));

    fs::remove(client.path() / "escape");
    // A folder link back to the client root stays inside the client, so the rule about links
    // leading out does not cover it. Followed without a check, it would give loop/a, loop/loop/a
    // and so on without end.
    fs::create_directory_symlink(client.path(), client.path() / "loop");
    EXPECT_THROW(corvath::tools::publish(client.path(), out.path()), std::runtime_error);

    fs::remove(client.path() / "loop");
    EXPECT_THROW(corvath::tools::publish(client.path(), client.path() / "patch"),
                 std::runtime_error);
}

// A client folder that was played from holds the launcher's own files; a
// manifest listing them would be refused by every launcher anyway.
TEST(MkManifest, RefusesFilesNamedLikeTheLaunchersOwn) {
    // Both whole names and endings such as ".part" and ".unzipping" are refused, in the root as
    // well as in subfolders.
    for (const char* own : {"_corvath_manifest_serials.json", "element/a.pck.part",
                            "data/x.unzipping", "_corvath_client.zip"}) {
        SCOPED_TRACE(own);
        TempDir client, out;
        client.write("element/elementclient.exe", "game");
        client.write(own, "left over");
        // The exception is caught by hand, not with EXPECT_THROW, because its text matters too: it
        // has to contain the path of the file at fault so that the user can find and remove it.
        try {
            corvath::tools::publish(client.path(), out.path());
            ADD_FAILURE() << "published";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(own), std::string::npos) << e.what();
        }
        EXPECT_FALSE(fs::exists(out.path() / "manifest.json"));
        // The ordinary elementclient.exe must not have been copied either, so the names are
        // checked before the first copy is made.
        EXPECT_FALSE(fs::exists(out.path() / "files"));
    }
}

// Gives each test its own client with two 4-byte files, an empty output folder and a fresh key.
// Publications within one test share the output folder, so the manifest left by one call decides
// the serial of the next.
class MkManifestSigning : public ::testing::Test {
protected:
    MkManifestSigning() {
        client.write("element/elementclient.exe", "game");
        client.write("data/a.pak", "aaaa");
    }
    // Hides the library function of the same name, which is therefore called with its full name
    // below. A null key asks for an unsigned manifest, and an empty serial leaves the numbering to
    // the tool.
    corvath::tools::PublishSummary publish(bool signed_manifest,
                                           std::optional<std::uint64_t> serial = {}) {
        corvath::tools::PublishOptions options;
        options.key = signed_manifest ? &key : nullptr;
        options.serial = serial;
        return corvath::tools::publish(client.path(), out.path(), options);
    }
    std::string manifest() const { return read_file(out.path() / "manifest.json"); }
    std::string signature() const { return read_file(out.path() / "manifest.json.sig"); }
    // Tells whether a signature file exists, not whether it matches. Tests that need a match call
    // sign::verify as well.
    bool signed_now() const { return fs::exists(out.path() / "manifest.json.sig"); }

    // Members are initialised in the order they are declared: the key is written into the keys
    // folder, and listed takes its public half from the key. The declarations must keep this
    // order.
    TempDir keys, client, out;
    sign::SigningKey key = sign::SigningKey::generate(keys.path() / "release.pem");
    sign::PublicKeys listed{key.public_key()};
};

TEST_F(MkManifestSigning, SignatureIsOverTheExactManifestBytes) {
    const auto summary = publish(true);
    EXPECT_TRUE(summary.signed_manifest);
    const std::string m = manifest(), sig = signature();
    EXPECT_TRUE(sign::verify(m, sig, listed));
    // The first newline has to be the last character, so the signature file is a single line ended
    // by a newline.
    EXPECT_EQ(sig.find('\n'), sig.size() - 1) << "one line";
    // Parsing and dumping gives the same JSON value in different bytes, and the signature no
    // longer fits. Whoever checks it must therefore use the file as read and not a re-serialised
    // document.
    EXPECT_FALSE(sign::verify(nlohmann::json::parse(m).dump(), sig, listed));
    const auto other = sign::SigningKey::generate(keys.path() / "other.pem");
    EXPECT_FALSE(sign::verify(m, sig, {other.public_key()}));
    EXPECT_EQ(nlohmann::json::parse(m)["files"]["data/a.pak"]["size"], 4);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(out.path()))
        names.insert(e.path().filename().string());
    // Comparing the full set of names also shows that no temporary file stays beside the published
    // ones.
    EXPECT_EQ(names, (std::set<std::string>{"files", "manifest.json", "manifest.json.sig"}));
}

// Launchers refuse a manifest whose serial is below one they accepted, so the
// numbering must go on across signed and unsigned publications alike.
TEST_F(MkManifestSigning, SerialGoesOnFromTheManifestItReplaces) {
    // One publication in a chain: the steps share the output folder, so their order matters and
    // each expected serial follows from the step before it.
    struct Step {
        const char* what;
        const char* old_manifest;  // written over the published one first
        bool signed_manifest;
        std::optional<std::uint64_t> given;
        std::uint64_t serial;
    };
    // Without a given serial the next one is the published one plus 1, or 1 if there is none. So
    // 10 set by hand leads to 11, a manifest without the member starts again at 1, and
    // 18446744073709551614 leads to the highest 64-bit value.
    const Step steps[] = {
        {"a first publication", nullptr, true, std::nullopt, 1},
        {"the next one", nullptr, true, std::nullopt, 2},
        {"unsigned, which keeps counting", nullptr, false, std::nullopt, 3},
        {"signed again after it", nullptr, true, std::nullopt, 4},
        {"set by hand", nullptr, true, 10, 10},
        {"on from there", nullptr, false, std::nullopt, 11},
        {"over a manifest made before serials", R"({"files": {}})", true, std::nullopt, 1},
        {"over a high serial", R"({"files": {}, "serial": 18446744073709551614})", true,
         std::nullopt, 18446744073709551615u},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.old_manifest) out.write("manifest.json", step.old_manifest);
        // The serial is checked in the returned summary and in the written file. Reading it as an
        // unsigned 64-bit number keeps the highest value exact.
        EXPECT_EQ(publish(step.signed_manifest, step.given).serial, step.serial);
        EXPECT_EQ(nlohmann::json::parse(manifest())["serial"].get<std::uint64_t>(), step.serial);
        // Unsigned leaves no signature behind that no longer matches.
        EXPECT_EQ(signed_now(), step.signed_manifest);
        if (step.signed_manifest) {
            EXPECT_TRUE(sign::verify(manifest(), signature(), listed));
        }
    }
    // The last step left 18446744073709551615 in place. Adding 1 would wrap to 0, which launchers
    // would refuse as lower, so publishing fails instead.
    EXPECT_THROW(publish(true), std::runtime_error) << "no serial above the highest";
}

// Players who took the published serial refuse anything at or below it, so
// going back takes --force.
TEST_F(MkManifestSigning, RefusesAGivenSerialNotAboveThePublishedOne) {
    publish(true, 43);
    const std::string served = manifest();
    // Covers the equal serial, a lower one and 0. Zero is a value like the others here and does
    // not mean "choose one for me".
    for (std::uint64_t given : {43u, 10u, 0u}) {
        SCOPED_TRACE(given);
        try {
            publish(true, given);
            ADD_FAILURE() << "published serial " << given << " over 43";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("--force"), std::string::npos) << e.what();
        }
        // The refusal comes before anything is replaced: the manifest is the same byte for byte
        // and the signature beside it still verifies.
        EXPECT_EQ(manifest(), served);
        EXPECT_TRUE(sign::verify(manifest(), signature(), listed));
    }
    // The same refusal through the real program, which must exit with 1 and name the published
    // serial. The --force option is left out here so that the same arguments can be reused with it
    // below.
    const std::vector<std::string> cli{CORVATH_MKMANIFEST_PATH,
                                       "--sign",
                                       (keys.path() / "release.pem").string(),
                                       client.path().string(),
                                       out.path().string(),
                                       "--serial",
                                       "10"};
    const auto refused = corvath::testing::run({.args = cli});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find("not above the published serial 43"), std::string::npos)
        << refused.err;
    EXPECT_EQ(manifest(), served);

    auto forced = cli;
    forced.push_back("--force");
    const auto run = corvath::testing::run({.args = forced});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(manifest())["serial"], 10);
    // A forced step back also resets the numbering: 11 is below the earlier 43 but above the 10
    // now published, so it needs no force.
    EXPECT_EQ(publish(true, 11).serial, 11u);
}

TEST_F(MkManifestSigning, RefusesToGuessTheSerialAfterADamagedManifest) {
    // An empty file, cut-off JSON, a document that is not an object, and serials that are
    // negative, fractional or a string. This differs from a well-formed object with no serial,
    // which the tool accepts and counts on from 1.
    for (const char* damaged : {"", R"({"files": {)", "[]", R"({"serial": -3})",
                                R"({"serial": 2.5})", R"({"serial": "7"})"}) {
        SCOPED_TRACE(damaged);
        out.write("manifest.json", damaged);
        // Unsigned publishing must refuse too, since it continues the same numbering. The message
        // has to point to --serial, the way out that is used after the loop.
        for (bool signed_manifest : {true, false}) {
            try {
                publish(signed_manifest);
                ADD_FAILURE() << "published over a damaged manifest";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find("--serial"), std::string::npos) << e.what();
            }
            EXPECT_EQ(manifest(), damaged);
            EXPECT_FALSE(fs::exists(out.path() / "files")) << "nothing is copied first";
            EXPECT_FALSE(signed_now());
        }
    }
    // The last damaged manifest is still in place here. With a serial given there is nothing to
    // work out from it, so it is replaced and numbering goes on from 42.
    EXPECT_EQ(publish(true, 42).serial, 42u);
    EXPECT_TRUE(sign::verify(manifest(), signature(), listed));
}

// The signature is put in place before the manifest: when it cannot be, the
// manifest it would have matched is not published either.
TEST_F(MkManifestSigning, ASignatureThatCannotBePlacedLeavesTheOldManifest) {
    publish(true);
    const std::string old = manifest();
    fs::remove(out.path() / "manifest.json.sig");
    // Puts a folder that is not empty where the signature belongs. A file cannot be renamed over
    // it and a plain remove fails on it, so both placing a signature and clearing an old one are
    // blocked.
    fs::create_directories(out.path() / "manifest.json.sig/in_the_way");
    // Changes the client so that a newly published manifest would differ from the old one in its
    // file entries as well as in its serial.
    client.write("data/a.pak", "changed");
    // The unsigned case fails as well, because it first has to remove the signature that would no
    // longer match. In both cases the temporary files must be cleaned up on the way out.
    for (bool signed_manifest : {true, false}) {
        EXPECT_ANY_THROW(publish(signed_manifest));
        EXPECT_EQ(manifest(), old);
        EXPECT_FALSE(fs::exists(out.path() / "manifest.json.tmp"));
        EXPECT_FALSE(fs::exists(out.path() / "manifest.json.sig.tmp"));
    }
}

TEST(MkManifestKeygen, WritesAnOwnerOnlyKeyAndPrintsItsPublicKey) {
    TempDir dir;
    const fs::path pem = dir.path() / "release.pem";
    const auto made =
        corvath::testing::run({.args = {CORVATH_MKMANIFEST_PATH, "--keygen", pem.string()}});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    // Read and write for the owner and nothing for group or others, which is mode 600.
    EXPECT_EQ(fs::status(pem).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(made.out.ends_with("\n"));
    // Standard output holds only the key line, so after the final newline is cut off it can go
    // straight to the parser of public keys. The note that the file is secret goes to standard
    // error.
    const std::string printed = made.out.substr(0, made.out.size() - 1);
    const sign::PublicKeys listed = sign::parse_public_keys(printed);
    ASSERT_EQ(listed.size(), 1u) << made.out;
    // Signs with the key loaded back from the file and verifies with the printed text, which shows
    // that the two belong together.
    EXPECT_TRUE(sign::verify("message", sign::SigningKey::load(pem).sign("message"), listed));
    EXPECT_NE(made.err.find("secret"), std::string::npos) << made.err;

    const std::string key_file = read_file(pem);
    const auto again =
        corvath::testing::run({.args = {CORVATH_MKMANIFEST_PATH, "--keygen", pem.string()}});
    // The second run fails before it prints anything, so nobody can pick up a public key whose
    // private half was never saved.
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(read_file(pem), key_file) << "an existing key is never replaced";
}

TEST(MkManifestKeygen, MakesTheKeysMissingFoldersForItsOwnerOnly) {
    TempDir dir;
    // Two folder levels are missing. Both are checked below, since creating only the innermost one
    // with tight permissions would leave "keys" open to others.
    const fs::path pem = dir.path() / "keys/2027/release.pem";
    const auto made =
        corvath::testing::run({.args = {CORVATH_MKMANIFEST_PATH, "--keygen", pem.string()}});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    for (const fs::path& folder : {dir.path() / "keys", dir.path() / "keys/2027"})
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all)
            << folder;
    EXPECT_EQ(fs::status(pem).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(made.out, sign::SigningKey::load(pem).public_key() + "\n");
}

// --help is an answer, not a mistake; a mistake names the option and value
// at fault instead of repeating the whole usage.
TEST(MkManifestCommandLine, HelpExitsZeroAndMistakesAreNamed) {
    // Help goes to standard output with code 0. Mistakes on the command line exit with 2, apart
    // from the 1 used when a valid command fails while running.
    const auto help = corvath::testing::run({.args = {CORVATH_MKMANIFEST_PATH, "--help"}});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.starts_with("usage: corvath-mkmanifest")) << help.out;
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    // Each text is the start of the message after the program name, so the wording may go on after
    // it. Where the value is quoted, as in got '30d', it has to appear just as it was typed.
    const Case cases[] = {
        {{"c", "o", "--expires", "0"},
         "--expires must be a whole number of days from 1 to 3650, "
         "got '0'"},
        {{"c", "o", "--expires", "30d"},
         "--expires must be a whole number of days from 1 to 3650, "
         "got '30d'"},
        {{"c", "o", "--channel", "live cn"}, "--channel must be 1 to 64 letters"},
        {{"c", "o", "--serial", "x"}, "--serial must be a whole number"},
        {{"c", "o", "--delta-block", "3000"}, "--delta-block must be 0 or a power of two"},
        {{"c", "o", "--bogus"}, "unknown option --bogus"},
        {{"c", "o", "--force", "--force"}, "--force is given twice"},
        {{"--keygen", "k", "--force"}, "--keygen KEYFILE takes no other option"},
        {{"c"}, "publishing takes two folders"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> argv{CORVATH_MKMANIFEST_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto run = corvath::testing::run({.args = argv});
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_NE(run.err.find("corvath-mkmanifest: " + c.named), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("usage:"), std::string::npos) << run.err;
    }
}

TEST(MkManifestSignArchive, StatementGivesTheArchivesSizeAndDigest) {
    TempDir dir;
    const fs::path pem = dir.path() / "release.pem";
    const sign::PublicKeys listed{sign::SigningKey::generate(pem).public_key()};
    // The size is 3145745 bytes, 17 more than three whole MiB, so a digest that dropped a last
    // partial block or stopped after the first one would not match.
    const fs::path zip = dir.write("client.zip", corvath::testing::bytes((3 << 20) + 17, 5));
    const auto run = corvath::testing::run(
        {.args = {CORVATH_MKMANIFEST_PATH, "--sign-archive", pem.string(), zip.string()}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "") << "no progress line off a terminal";
    // Reads the size and digest out of the statement only after checking its signature against the
    // listed keys. Both are then compared with the archive itself.
    const auto statement = sign::verified_statement(read_file(zip.string() + ".sig"), listed);
    EXPECT_EQ(statement.size, (3u << 20) + 17);
    EXPECT_EQ(statement.sha256, corvath::core::sha256_file(zip.string()));
    EXPECT_FALSE(fs::exists(zip.string() + ".sig.tmp"));

    // A new archive: its statement replaces the old one.
    dir.write("client.zip", "small");
    // Calls the function directly with a key loaded from the file. The signature file already
    // exists at this point and has to be overwritten: its size must now be 5, the length of
    // "small".
    corvath::tools::sign_archive(zip, sign::SigningKey::load(pem));
    const auto again = sign::verified_statement(read_file(zip.string() + ".sig"), listed);
    EXPECT_EQ(again.size, 5u);
    EXPECT_EQ(again.sha256, corvath::core::sha256_file(zip.string()));

    // An archive that cannot be read ends with exit code 1 and leaves no signature file beside the
    // path it should have had.
    const auto missing = corvath::testing::run(
        {.args = {CORVATH_MKMANIFEST_PATH, "--sign-archive", pem.string(), "/nonexistent.zip"}});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_FALSE(fs::exists("/nonexistent.zip.sig"));
}

}  // namespace

// The unnamed namespace is closed above, but its aliases, helpers and the signing fixture stay
// visible to the rest of the file, so the tests from here on use them as before.
TEST(MkManifest, CommandLineOfChannelAndExpiry) {
    using corvath::tools::parse_arguments;
    auto args =
        parse_arguments({"--sign", "k", "c", "o", "--channel", "live-cn.2", "--expires", "30"});
    ASSERT_TRUE(args);
    EXPECT_EQ(args->channel, "live-cn.2");
    EXPECT_EQ(args->expires_days, 30u);
    args = parse_arguments({"c", "o"});
    ASSERT_TRUE(args);
    EXPECT_EQ(args->channel, "");
    EXPECT_EQ(args->expires_days, std::nullopt);
    // Both upper limits at once: 3650 days and a channel of 64 characters are still accepted,
    // while 3651 and 65 are refused below.
    ASSERT_TRUE(
        parse_arguments({"c", "o", "--expires", "3650", "--channel", std::string(64, 'x')}));

    // Dots and dashes are allowed inside a channel name, as in "live-cn.2", but not at its start.
    // Letters outside ASCII, spaces, slashes and an empty name are refused too, and --keygen and
    // --sign-archive take neither option.
    const std::vector<std::vector<std::string>> refused{
        {"c", "o", "--channel", ""},
        {"c", "o", "--channel", "beta test"},
        {"c", "o", "--channel", ".hidden"},
        {"c", "o", "--channel", "-beta"},
        {"c", "o", "--channel", "直播"},
        {"c", "o", "--channel", "a/b"},
        {"c", "o", "--channel", std::string(65, 'x')},
        {"c", "o", "--channel", "a", "--channel", "b"},
        {"c", "o", "--expires", "0"},
        {"c", "o", "--expires", "3651"},
        {"c", "o", "--expires", "-1"},
        {"c", "o", "--expires", "1.5"},
        {"c", "o", "--expires", ""},
        {"--keygen", "k", "--channel", "live"},
        {"--sign-archive", "k", "a.zip", "--expires", "5"},
    };
    for (const auto& r : refused) EXPECT_FALSE(parse_arguments(r)) << ::testing::PrintToString(r);
}

// The channel and the expiry are members of the signed bytes, so no server
// can take them off; a manifest without them stays as it always was.
TEST_F(MkManifestSigning, ChannelAndExpiryAreSignedMembersOfTheManifest) {
    // Rounding the start down and the end up keeps an expiry in whole seconds inside the bounds. A
    // run from 12:00:00.4 to 12:00:00.9 gives 12:00:00 and 12:00:01, each moved on by seven days.
    const auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const auto run = corvath::testing::run(
        {.args = {CORVATH_MKMANIFEST_PATH, "--sign", (keys.path() / "release.pem").string(),
                  client.path().string(), out.path().string(), "--channel", "beta", "--expires",
                  "7"}});
    const auto after = std::chrono::ceil<std::chrono::seconds>(std::chrono::system_clock::now());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Nothing on standard error also means no warning about the key file, which the fixture's key
    // generation left readable by its owner alone.
    EXPECT_EQ(run.err, "");
    const std::string m = manifest();
    EXPECT_TRUE(sign::verify(m, signature(), listed));
    const auto doc = nlohmann::json::parse(m);
    EXPECT_EQ(doc["channel"], "beta");
    const auto expires = corvath::text::parse_utc(doc["expires"].get<std::string>());
    ASSERT_TRUE(expires) << doc["expires"];
    EXPECT_GE(*expires, before + std::chrono::days(7));
    EXPECT_LE(*expires, after + std::chrono::days(7));
    EXPECT_NE(run.out.find("channel beta\n"), std::string::npos) << run.out;

    // Publishes over that manifest without either option. Like the mirrors, and unlike the serial,
    // the channel and expiry are not taken over from the manifest being replaced.
    publish(true);
    const auto plain = nlohmann::json::parse(manifest());
    EXPECT_FALSE(plain.contains("channel"));
    EXPECT_FALSE(plain.contains("expires"));
}

// A key others may read is as good as published: the tool still signs with
// it, and says so.
TEST(MkManifestKeyFile, WarnsWhenOthersMayReadThePrivateKey) {
    TempDir dir;
    const fs::path pem = dir.path() / "release.pem";
    // The returned key is not needed here, only the file it leaves behind. The commands below load
    // it again each time, after its mode has been changed.
    sign::SigningKey::generate(pem);
    const fs::path client = dir.path() / "client";
    fs::create_directories(client);
    dir.write("client/a.pak", "aaaa");
    const fs::path zip = dir.write("client.zip", "zip bytes");
    struct Case {
        fs::perms mode;
        bool warned;
    };
    // Modes 600 and 400 stay silent. 644, 440, 404 and 620 warn, so one bit for group or others is
    // enough, and a write bit for the group counts even without a read bit.
    const Case cases[] = {
        {fs::perms::owner_read | fs::perms::owner_write, false},
        {fs::perms::owner_read, false},
        {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
             fs::perms::others_read,
         true},
        {fs::perms::owner_read | fs::perms::group_read, true},
        {fs::perms::owner_read | fs::perms::others_read, true},
        {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write, true},
    };
    for (const auto& c : cases) {
        // Replaces the whole mode, so no bits remain from the case before. The owner keeps read
        // access in each case, because the commands have to load the key.
        fs::permissions(pem, c.mode);
        SCOPED_TRACE(::testing::PrintToString(static_cast<int>(c.mode)));
        // Both commands that use the private key are covered. The output folder is shared by all
        // cases, and since no serial is given, each new publication simply counts on from the
        // last.
        const std::vector<std::vector<std::string>> commands{
            {CORVATH_MKMANIFEST_PATH, "--sign", pem.string(), client.string(),
             (dir.path() / "out").string()},
            {CORVATH_MKMANIFEST_PATH, "--sign-archive", pem.string(), zip.string()},
        };
        for (const auto& args : commands) {
            const auto run = corvath::testing::run({.args = args});
            EXPECT_EQ(run.exit_code, 0) << run.err;
            const bool warned = run.err.find(
                                    "warning: others than its owner may read the "
                                    "private key " +
                                    pem.string()) != std::string::npos;
            // Compares in both directions, so a warning for a key only its owner can read fails
            // the test as much as a missing one does.
            EXPECT_EQ(warned, c.warned) << run.err;
            if (c.warned) {
                EXPECT_NE(run.err.find("chmod 600"), std::string::npos) << run.err;
            }
        }
    }
}
