// The update worker with manifest keys: only a manifest that one of the keys
// signed, and whose serial is not below the one accepted before from the same
// server, is used. Anything else fails like an unreachable manifest, and the
// client is left exactly as it was.
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "corvath/core/sign/signature.h"
#include "serial_state.h"
#include "update_fixture.h"

namespace {

namespace fs = std::filesystem;
using corvath::core::detail::SERIAL_STATE_NAME;
using corvath::core::detail::SerialState;
using corvath::core::sign::PublicKeys;
using corvath::core::sign::SigningKey;
using corvath::testing::read_file;
using corvath::testing::Reply;
using corvath::testing::sha256_hex;
using corvath::testing::TempDir;
using Records = std::vector<std::string>;

const std::string NEW = "new contents";
const std::string OLD = "old";

class SignedManifest : public corvath::testing::UpdateFixture {
protected:
    TempDir key_dir;
    SigningKey key = SigningKey::generate(key_dir.path() / "release.pem");
    SigningKey other = SigningKey::generate(key_dir.path() / "other.pem");
    PublicKeys keys{key.public_key()};

    void SetUp() override {
        server.set("/files/a.pck", Reply::ok(NEW));
        client.write("a.pck", OLD);
    }

    // The manifest listing a.pck with NEW, with a "serial" member when given
    // (as raw JSON text).
    static std::string manifest(std::optional<std::string> serial) {
        return manifest_with(serial ? R"("serial": )" + *serial : "");
    }
    // The same with other members, `members` being JSON text ("a": 1, "b": 2).
    static std::string manifest_with(const std::string& members) {
        std::string body = R"({"files": {"a.pck": {"sha256": ")" + sha256_hex(NEW) +
                           R"(", "size": )" + std::to_string(NEW.size()) + "}}";
        if (!members.empty()) body += ", " + members;
        return body + "}";
    }

    // Serves `body` and its signature by `by`.
    void publish_signed(const std::string& body, const SigningKey& by) {
        set_manifest(body);
        server.set("/manifest.json.sig", Reply::ok(by.sign(body) + "\n"));
    }

    // The launcher's build settings for the next runs.
    std::string channel;
    std::uint64_t min_serial = 0;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();

    Records run_with_keys() {
        corvath::core::WorkerTuning t = tuning();
        t.manifest_keys = keys;
        t.manifest_channel = channel;
        t.min_serial = min_serial;
        t.now = [this] { return now; };
        corvath::core::Worker(server.url(), client.str(), q, t).run();
        return drain();
    }

    fs::path state_file() const { return client.path() / SERIAL_STATE_NAME; }
    std::uint64_t recorded(const std::string& of_channel = "") const {
        return SerialState(state_file(), of_channel).highest(server.url());
    }

    // Runs against `body` signed by the right key from a fresh state (with
    // `stored` recorded for the server, when given), and checks it is
    // refused for `refusal` or, when that is null, taken.
    void expect_outcome(const std::string& body, const char* refusal,
                        std::optional<std::uint64_t> stored = std::nullopt) {
        fs::remove(state_file());
        if (stored) SerialState(state_file()).record(server.url(), *stored);
        client.write("a.pck", OLD);
        server.clear_requests();
        pauses.clear();
        publish_signed(body, key);
        Records got = run_with_keys();
        if (refusal)
            expect_refused(got, refusal);
        else
            expect_updated(got);
    }

    // Three failed attempts whose descriptions begin with `reason`, the
    // usual error, and nothing fetched or written.
    void expect_refused(const Records& got, const std::string& reason) {
        ASSERT_EQ(got.size(), 6u) << ::testing::PrintToString(got);
        for (int i = 1; i <= 3; ++i)
            EXPECT_TRUE(got[1 + i].starts_with("detail 拉取清单第 " + std::to_string(i) +
                                               " 次失败:" + reason))
                << got[1 + i];
        EXPECT_TRUE(got[5].starts_with("error 无法连接更新服务器:" + reason)) << got[5];
        EXPECT_EQ(pauses, (std::vector<double>{2, 4, 6}));
        EXPECT_TRUE(server.requests_to("/files/a.pck").empty());
        EXPECT_EQ(read_file(client.path() / "a.pck"), OLD);
        EXPECT_FALSE(fs::exists(client.path() / "a.pck.part"));
    }

    void expect_updated(const Records& got) {
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), "done");
        EXPECT_EQ(read_file(client.path() / "a.pck"), NEW);
    }
};

TEST_F(SignedManifest, CorrectlySignedManifestUpdatesAndRecordsItsSerial) {
    publish_signed(manifest("5"), key);
    expect_updated(run_with_keys());
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(server.requests_to("/manifest.json.sig").size(), 1u);
    EXPECT_EQ(recorded(), 5u);
}

TEST_F(SignedManifest, AnyListedKeyIsAccepted) {
    keys = {other.public_key(), key.public_key()};
    publish_signed(manifest("1"), key);
    expect_updated(run_with_keys());
}

TEST_F(SignedManifest, UntrustedSignatureFailsThreeAttemptsAndTouchesNothing) {
    const std::string body = manifest("5");
    std::string changed = body;
    changed[changed.rfind('5')] = '6';  // still valid JSON, one byte off
    struct Case {
        const char* what;
        std::string served;
        Reply sig;
    };
    const Case cases[] = {
        {"one byte of the manifest changed", changed, Reply::ok(key.sign(body))},
        {"signed by a key not listed", body, Reply::ok(other.sign(body))},
        {"no signature file", body, Reply::with_status(404)},
        {"signature file refused by the server", body, Reply::with_status(500)},
        {"garbage in the signature file", body, Reply::ok("not a signature at all")},
        {"empty signature file", body, Reply::ok("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.clear_requests();
        pauses.clear();
        set_manifest(c.served);
        server.set("/manifest.json.sig", c.sig);
        expect_refused(run_with_keys(), "清单签名无效");
        EXPECT_EQ(server.requests_to("/manifest.json.sig").size(), 3u);
        EXPECT_FALSE(fs::exists(state_file()));
    }
}

TEST_F(SignedManifest, SerialBelowTheRecordedOneIsRefusedEqualAndHigherAreTaken) {
    struct Case {
        const char* what;
        std::optional<std::uint64_t> stored;  // nullopt: no state file
        std::optional<std::string> serial;    // the manifest's, as JSON text
        const char* refusal;                  // nullptr: accepted
        std::uint64_t recorded_after;
    };
    const Case cases[] = {
        {"lower", 5, "4", "清单比已安装的旧", 5},
        {"absent counts as 0, below a recorded one", 3, std::nullopt, "清单比已安装的旧", 3},
        {"equal: the same manifest again", 5, "5", nullptr, 5},
        {"higher", 5, "6", nullptr, 6},
        {"first one seen", std::nullopt, "9", nullptr, 9},
        {"largest", 5, "18446744073709551615", nullptr, UINT64_MAX},
        {"absent, nothing recorded", std::nullopt, std::nullopt, nullptr, 0},
        {"negative", std::nullopt, "-1", "清单序号无效", 0},
        {"fractional", std::nullopt, "6.5", "清单序号无效", 0},
        {"text", std::nullopt, R"("7")", "清单序号无效", 0},
        {"null", std::nullopt, "null", "清单序号无效", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expect_outcome(manifest(c.serial), c.refusal, c.stored);
        EXPECT_EQ(recorded(), c.recorded_after);
    }
}

TEST_F(SignedManifest, DamagedStateFileCountsAsSerialZeroAndIsReplaced) {
    client.write(SERIAL_STATE_NAME, "{\"serials\": {\"" + server.url() + "\": 9");
    publish_signed(manifest("2"), key);
    expect_updated(run_with_keys());
    EXPECT_EQ(recorded(), 2u);
}

// Rollback protection is lost for this server until the file can be
// written, but the update itself must not be held up by it.
TEST_F(SignedManifest, StateFileThatCannotBeWrittenIsLoggedAndTheUpdateGoesOn) {
    client.write(std::string(SERIAL_STATE_NAME) + "/in-the-way", "a folder, not a file");
    publish_signed(manifest("3"), key);
    Records got = run_with_keys();
    expect_updated(got);
    EXPECT_EQ(std::count_if(
                  got.begin(), got.end(),
                  [](const std::string& r) { return r.starts_with("detail 无法记录清单序号:"); }),
              1);
    EXPECT_TRUE(fs::is_directory(state_file()));
    EXPECT_FALSE(fs::exists(client.path() / (std::string(SERIAL_STATE_NAME) + ".part")));
}

// A signed manifest that lists the state file itself must not be able to
// reset the serials it guards.
TEST_F(SignedManifest, ManifestListingTheStateFileCannotResetTheSerial) {
    const std::string reset = "{\"serials\": {}}\n";
    server.set(std::string("/files/") + SERIAL_STATE_NAME, Reply::ok(reset));
    nlohmann::json m = nlohmann::json::parse(manifest("5"));
    m["files"][SERIAL_STATE_NAME] = {{"sha256", sha256_hex(reset)}, {"size", reset.size()}};
    publish_signed(m.dump(), key);
    Records got = run_with_keys();
    expect_updated(got);
    EXPECT_NE(
        std::find(got.begin(), got.end(), std::string("detail 跳过非法路径 ") + SERIAL_STATE_NAME),
        got.end());
    EXPECT_TRUE(server.requests_to(std::string("/files/") + SERIAL_STATE_NAME).empty());
    EXPECT_EQ(recorded(), 5u);

    pauses.clear();
    server.clear_requests();
    client.write("a.pck", OLD);
    publish_signed(manifest("4"), key);  // the replay the reset would have let in
    expect_refused(run_with_keys(), "清单比已安装的旧");
}

#ifndef _WIN32  // symbolic links need a privilege on Windows, and Wine has none
// The state file's temporary name planted as a link to a file elsewhere.
TEST_F(SignedManifest, StateFileIsNeverWrittenThroughALinkUnderItsTemporaryName) {
    TempDir outside;
    const fs::path victim = outside.write("victim", "precious");
    fs::create_symlink(victim, client.path() / (std::string(SERIAL_STATE_NAME) + ".part"));
    publish_signed(manifest("7"), key);
    expect_updated(run_with_keys());
    EXPECT_EQ(read_file(victim), "precious");
    EXPECT_EQ(recorded(), 7u);
    EXPECT_FALSE(fs::is_symlink(state_file()));
}
#endif

// With keys, the signed manifest says what the client needs: a server that
// withholds a listed file (403, 404, 410) gets the retries and the final
// error of any failed download, never a quiet skip over an old file.
TEST_F(SignedManifest, FileTheServerWithholdsIsAFailedDownloadNotASkip) {
    for (int status : {403, 404, 410}) {
        SCOPED_TRACE(status);
        fs::remove(state_file());
        server.clear_requests();
        pauses.clear();
        server.set("/files/a.pck", Reply::with_status(status));
        publish_signed(manifest("5"), key);
        Records got = run_with_keys();
        ASSERT_FALSE(got.empty());
        EXPECT_TRUE(got.back().starts_with("error 有 1 个文件因网络原因没下完(a.pck 等)"))
            << got.back();
        EXPECT_EQ(server.requests_to("/files/a.pck").size(), 2u * corvath::core::RETRIES);
        EXPECT_EQ(pauses, (std::vector<double>{2, 4, 6, 8, 2, 4, 6, 8}));
        EXPECT_EQ(read_file(client.path() / "a.pck"), OLD);
    }
}

TEST_F(SignedManifest, OnlyManifestsOfTheLaunchersOwnChannelAreTaken) {
    struct Case {
        const char* launcher;  // its channel; "" for none
        const char* members;   // the manifest's, beside "files"
        const char* refusal;   // nullptr: taken
    };
    const Case cases[] = {
        {"", R"("serial": 1)", nullptr},
        {"", R"("serial": 1, "channel": "beta")", "清单渠道不符 (清单为 beta,本启动器为 (无))"},
        {"live", R"("serial": 1, "channel": "live")", nullptr},
        {"live", R"("serial": 1)", "清单渠道不符 (清单为 (无),本启动器为 live)"},
        {"live", R"("serial": 1, "channel": "beta")", "清单渠道不符"},
        {"live", R"("serial": 1, "channel": "Live")", "清单渠道不符"},
        {"live", R"("serial": 1, "channel": "")", "清单渠道不符"},
        {"live", R"("serial": 1, "channel": ["live"])", "清单渠道无效"},
        {"", R"("serial": 1, "channel": null)", "清单渠道无效"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.launcher) + " / " + c.members);
        channel = c.launcher;
        expect_outcome(manifest_with(c.members), c.refusal);
        EXPECT_EQ(fs::exists(state_file()), c.refusal == nullptr);
    }
}

// A manifest signed for a test channel with a high serial, served once to
// the live launchers, must not hold them below that serial afterwards.
TEST_F(SignedManifest, AnotherChannelsHighSerialNeitherPassesNorLocksOutGenuineUpdates) {
    channel = "live";
    publish_signed(manifest_with(R"("serial": 900, "channel": "beta")"), key);
    expect_refused(run_with_keys(), "清单渠道不符");

    pauses.clear();
    publish_signed(manifest_with(R"("serial": 3, "channel": "live")"), key);
    expect_updated(run_with_keys());
    EXPECT_EQ(recorded("live"), 3u);
    EXPECT_EQ(recorded("beta"), 0u);
}

// Channels number their manifests on their own; what older builds wrote
// (serials of manifests without a channel) stays as it was, for them.
TEST_F(SignedManifest, EachChannelKeepsItsOwnSerialsBesideThoseOfOlderBuilds) {
    client.write(SERIAL_STATE_NAME, R"({"serials": {")" + server.url() + R"(": 40}})");
    channel = "live";
    publish_signed(manifest_with(R"("serial": 2, "channel": "live")"), key);
    expect_updated(run_with_keys());
    EXPECT_EQ(recorded("live"), 2u);
    EXPECT_EQ(recorded(), 40u);

    // An older build still finds its entry where it left it.
    const auto doc = nlohmann::json::parse(read_file(state_file()));
    EXPECT_EQ(doc["serials"][server.url()], 40u);

    // The channel's own record holds, whatever the older builds' says.
    client.write(SERIAL_STATE_NAME, R"({"serials": {")" + server.url() +
                                        R"(": 1}, "channels": {"live": {")" + server.url() +
                                        R"(": 7}}})");
    client.write("a.pck", OLD);
    pauses.clear();
    server.clear_requests();
    publish_signed(manifest_with(R"("serial": 6, "channel": "live")"), key);
    expect_refused(run_with_keys(), "清单比已安装的旧 (序号 6,已安装 7)");
}

TEST_F(SignedManifest, ExpiredManifestIsRefusedAfterADayOfClockSkew) {
    using namespace std::chrono;
    now = sys_days{year{2027} / 1 / 31} + hours{12};
    struct Case {
        const char* what;
        std::string expires;  // JSON text of the member; empty: absent
        const char* refusal;
    };
    const Case cases[] = {
        {"no expiry", "", nullptr},
        {"a week ahead", R"("2027-02-07T12:00:00Z")", nullptr},
        {"expired 23 hours ago: within the allowance", R"("2027-01-30T13:00:00Z")", nullptr},
        {"expired exactly a day ago", R"("2027-01-30T12:00:00Z")", nullptr},
        {"expired a day and a second ago", R"("2027-01-30T11:59:59Z")",
         "清单已过期 (有效至 2027-01-30T11:59:59Z)"},
        {"expired last year", R"("2026-01-31T12:00:00Z")", "清单已过期"},
        {"no such day", R"("2027-02-30T12:00:00Z")", "清单有效期无效"},
        {"local time, no zone", R"("2027-02-07T12:00:00")", "清单有效期无效"},
        {"a date alone", R"("2027-02-07")", "清单有效期无效"},
        {"a number", "1801000000", "清单有效期无效"},
        {"null", "null", "清单有效期无效"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string members = R"("serial": 1)";
        if (!c.expires.empty()) members += R"(, "expires": )" + c.expires;
        expect_outcome(manifest_with(members), c.refusal);
    }
}

TEST_F(SignedManifest, BuildsMinimumSerialHoldsForNewAndOldInstalls) {
    min_serial = 10;
    struct Case {
        const char* what;
        std::optional<std::uint64_t> stored;
        std::optional<std::string> serial;
        const char* refusal;
    };
    const Case cases[] = {
        {"new install, older manifest", std::nullopt, "9", "清单过旧 (序号 9,本启动器至少需要 10)"},
        {"new install, no serial", std::nullopt, std::nullopt, "清单过旧"},
        {"new install, the minimum", std::nullopt, "10", nullptr},
        {"state below the minimum", 5, "7", "清单过旧"},
        {"state above the minimum", 12, "11", "清单比已安装的旧"},
        {"state above the minimum, newer", 12, "13", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expect_outcome(manifest(c.serial), c.refusal, c.stored);
    }
    EXPECT_EQ(recorded(), 13u);
}

TEST_F(SignedManifest, WithoutKeysNoSignatureIsFetchedAndNoStateIsKept) {
    server.set("/manifest.json.sig", Reply::ok("not a signature at all"));
    set_manifest(manifest("4"));
    corvath::core::WorkerTuning t = tuning();
    t.manifest_keys = {};
    corvath::core::Worker(server.url(), client.str(), q, t).run();
    expect_updated(drain());
    EXPECT_TRUE(server.requests_to("/manifest.json.sig").empty());
    EXPECT_FALSE(fs::exists(state_file()));
}

}  // namespace
