// Manifests that a broken publishing tool or a hostile server could send:
// strange keys, sizes and digests. Whatever comes, the run ends with exactly
// one terminal record, writes nothing outside the client root and never puts
// a file in place that failed its digest.
#include <filesystem>
#include <optional>

#include "manifest.h"
#include "update_fixture.h"

namespace fs = std::filesystem;

namespace {

using corvath::core::ManifestShapeError;
using corvath::core::read_entry;
using corvath::testing::read_file;
using corvath::testing::Reply;
using corvath::testing::sha256_hex;

// "done" is compared whole because it carries nothing more, while the other two are matched by
// prefix: "done_skips 2" ends in a count and "error" in its text.
bool is_terminal(const std::string& record) {
    return record == "done" || record.starts_with("done_skips") || record.starts_with("error");
}

// Every path below `dir`, relative, with "/".
std::vector<std::string> listing(const fs::path& dir) {
    // Folders are listed as well as files, so a stray empty folder shows up too:
    // "element/cfg/a.ini" alone gives three entries.
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        // The UTF-8 bytes are copied one by one since a u8string does not convert to std::string;
        // the result compares equal to the keys' own bytes on any platform.
        auto rel = fs::relative(e.path(), dir).generic_u8string();
        out.emplace_back(rel.begin(), rel.end());
    }
    // Directory iteration has no fixed order; sorting is what lets callers rely on front() and
    // compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

// The client root lies one level below the test's folder, so anything
// written beside it shows up.
class MalformedManifest : public corvath::testing::UpdateFixture {
protected:
    fs::path root() const { return client.path() / "root"; }

    // Creates the root anew, since the tests below delete it between cases, then runs the worker
    // to its end on this thread and hands back every record it queued.
    std::vector<std::string> run_in_root() {
        fs::create_directories(root());
        corvath::core::WorkerTuning t;
        // Pauses are noted instead of slept, so cases that go through all their retries cost no
        // time.
        t.sleeper = [this](double s) { pauses.push_back(s); };
        t.wait_timeout = 1;
        t.hash_threads = 2;
        corvath::core::Worker(server.url(), root().string(), q, t).run();
        return drain();
    }

    // The last record must be terminal and the count of terminal ones must be 1; together they
    // rule out an earlier "done" or "error" followed by more work.
    void expect_one_terminal_last(const std::vector<std::string>& got) {
        ASSERT_FALSE(got.empty());
        EXPECT_TRUE(is_terminal(got.back())) << got.back();
        EXPECT_EQ(std::count_if(got.begin(), got.end(), is_terminal), 1);
        // The parent folder is looked at, not the root: "a/../../outside" would land there as
        // "outside". That sorts before "root" and would take its place at the front; names that
        // sort later are caught by the loop.
        EXPECT_EQ(listing(client.path()).front(), "root");
        for (const auto& p : listing(client.path())) EXPECT_TRUE(p.starts_with("root")) << p;
    }
};

// One manifest key and what must become of it. A refused key is skipped, so its run still ends in
// "done"; only a key that passes the path check and then fails on disk ends in "error".
struct KeyCase {
    const char* what;
    std::string key;
    std::optional<std::string> placed_at;  // nullopt: nothing may be written
    const char* last;                      // the terminal record; "error": any error
};

// Digest and size are right in every case, so the key alone decides the outcome.
TEST_F(MalformedManifest, KeysArePlacedInsideTheRootOrRefused) {
    const KeyCase cases[] = {
        {"absolute", "/etc/corvath-owned", std::nullopt, "done"},
        {"climbing in the middle", "a/../../outside", std::nullopt, "done"},
        {"backslashes", "element\\cfg\\a.ini", "element/cfg/a.ini", "done"},
#ifdef _WIN32
        {"a drive letter names another drive", "C:/x.txt", std::nullopt, "done"},
#else
        {"a drive letter is a plain folder name here", "C:/x.txt", "C:/x.txt", "done"},
#endif
        {"non-ASCII", "数据/文件.pck", "数据/文件.pck", "done"},
        // Cut at the NUL, it would name "a": ask for /files/a and write, then
        // delete, the file "a".
        {"NUL inside", std::string("a\0b.txt", 7), std::nullopt, "done"},
        {"a component too long for any file system", std::string(300, 'k'), std::nullopt, "error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from nothing, as the checks below compare the root's full contents.
        fs::remove_all(root());
        // The payload is on offer even under keys that must be refused, so an empty root shows
        // that the worker turned the key down and not that the server lacked the file.
        server.set("/files/" + c.key, Reply::ok("payload"));
        server.set("/files/a", Reply::ok("payload"));
        nlohmann::json m;
        m["files"][c.key] = {{"sha256", sha256_hex("payload")}, {"size", 7}};
        set_manifest(m.dump());
        auto got = run_in_root();
        expect_one_terminal_last(got);
        // Wrapped in std::string to compare the text; two const char* would compare addresses. The
        // message after "error " depends on the system, so only the prefix is checked.
        if (std::string(c.last) == "error")
            EXPECT_TRUE(got.back().starts_with("error ")) << got.back();
        else
            EXPECT_EQ(got.back(), c.last);
        if (c.placed_at) {
            // The key is UTF-8, and u8path reads it so; on Windows a path built from a plain
            // std::string would be read in the local code page.
            EXPECT_EQ(read_file(root() / fs::u8path(*c.placed_at)), "payload");
            // One file plus one folder for each "/": "element/cfg/a.ini" has two, so three
            // entries. Anything beyond that, such as a partial file left behind, breaks the count.
            EXPECT_EQ(listing(root()).size(),
                      1u + std::count(c.placed_at->begin(), c.placed_at->end(), '/'));
        } else {
            // Holds for the overlong name too: its run fails, yet leaves no folder or partial
            // file.
            EXPECT_EQ(listing(root()), std::vector<std::string>{}) << "something was written";
        }
    }
}

// Digest and size match the payload, so the only obstacle is the non-empty folder that already has
// the key's name. The file inside must survive: the folder may not be cleared to make room.
TEST_F(MalformedManifest, KeyNamingAFolderLeavesTheFolderAndEndsInAnError) {
    fs::create_directories(root() / "data" / "inner");
    client.write("root/data/inner/keep.pck", "mine");
    server.set("/files/data", Reply::ok("payload"));
    set_manifest(R"({"files": {"data": {"sha256": ")" + sha256_hex("payload") +
                 R"(", "size": 7}}})");
    auto got = run_in_root();
    expect_one_terminal_last(got);
    EXPECT_TRUE(got.back().starts_with("error")) << got.back();
    EXPECT_EQ(read_file(root() / "data" / "inner" / "keep.pck"), "mine");
}

TEST_F(MalformedManifest, DigestThatCanNeverMatchNeverPutsTheFileInPlace) {
    // Each digest is a piece of JSON with its own quotes, so that a number or an object can be
    // spliced into the manifest as well as text. The near misses are 63 and 65 digits long, and
    // the "z" one has the right length of 64.
    const std::pair<const char*, std::string> cases[] = {
        {"too short", R"("abc123")"},
        {"one digit short", "\"" + sha256_hex("payload").substr(1) + "\""},
        {"one digit long", "\"" + sha256_hex("payload") + "0\""},
        {"not hexadecimal", "\"" + std::string(64, 'z') + "\""},
        {"a number", "12345"},
        {"an object", R"({"hex": "00"})"},
    };
    for (const auto& [what, digest] : cases) {
        SCOPED_TRACE(what);
        fs::remove_all(root());
        server.set("/files/a.pck", Reply::ok("payload"));
        set_manifest(R"({"files": {"a.pck": {"sha256": )" + digest + R"(, "size": 7}}})");
        auto got = run_in_root();
        expect_one_terminal_last(got);
        EXPECT_TRUE(got.back().starts_with("error")) << got.back();
        // Not even a partial file may remain once the digest has failed.
        EXPECT_EQ(listing(root()), std::vector<std::string>{});
    }
}

// Bodies the JSON reader cannot take are decoding failures, which the worker
// counts as failed manifest attempts, never faults of their own.
TEST(ParseManifest, RefusesWhatTheReaderCannotTakeAsADecodingFailure) {
    // The bodies fail in different ways: numbers beyond a double's range, text that stops early,
    // and half of a surrogate pair. The JSON library reports a number out of range with another
    // exception type than a syntax error, so both must come out as ManifestDecodeError.
    for (const char* body :
         {R"({"files": {"a": {"size": 1E527353}}})", "-1e400", R"({"a": )", R"({"a": "\ud800"})"}) {
        SCOPED_TRACE(body);
        EXPECT_THROW(corvath::core::parse_manifest(body), corvath::core::ManifestDecodeError);
    }
}

struct SizeCase {
    const char* what;
    const char* json;
    std::optional<std::uint64_t> size;  // nullopt: the entry is refused
};

// A size is a whole number from 0 to 2^64 - 1, in whatever form it is written. Text may hold
// digits only, with no sign, space or exponent, and empty text counts as 0 like null.
// "99999999999999999999" has as many digits as the largest size, 18446744073709551615, but is
// above it, so it must be refused and not wrap round.
TEST(ManifestEntry, ReadsOrRefusesSizes) {
    const SizeCase cases[] = {
        {"whole number", "7", 7},
        {"largest", "18446744073709551615", UINT64_MAX},
        {"whole float", "1000.0", 1000},
        {"digits in text", R"("12")", 12},
        {"empty text", R"("")", 0},
        {"null", "null", 0},
        {"zero", "0", 0},
        {"negative", "-1", std::nullopt},
        {"negative float", "-3.0", std::nullopt},
        {"fractional", "1.5", std::nullopt},
        {"huge float", "1e30", std::nullopt},
        {"negative text", R"("-5")", std::nullopt},
        {"spaced text", R"(" 7")", std::nullopt},
        {"exponent text", R"("1e3")", std::nullopt},
        {"twenty digits", R"("99999999999999999999")", std::nullopt},
        {"true", "true", std::nullopt},
        {"a list", "[1]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The entry holds a size and nothing else, so a refusal can only be about the size.
        auto value = nlohmann::json::parse(std::string(R"({"size": )") + c.json + "}");
        if (c.size) {
            EXPECT_EQ(read_entry("k", value).size, *c.size);
        } else {
            EXPECT_THROW(read_entry("k", value), ManifestShapeError);
        }
    }
}

}  // namespace
