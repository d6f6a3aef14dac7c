// The connectivity check against servers in the test process: which
// endpoints it tries, in what order, and the line each outcome prints.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <sstream>

#include "corvath/launcher/testapi.h"
#include "fake_server.h"
#include "nginx_server.h"
#include "run.h"

namespace corvath::launcher::test {
namespace {

using corvath::testing::FakeServer;
using corvath::testing::NginxServer;
using corvath::testing::Ran;
using corvath::testing::Reply;
using corvath::testing::run;

constexpr const char* PATH = "/api/account/register";
const std::string REFUSAL = R"({"ok": false, "error": "账号名需 3-16 位字母 / 数字 / 下划线"})";

// A refusal of 100 KiB in three-byte characters, after a head of 24 bytes:
// the 64 KiB mark falls in the middle of one.
const std::string LONG_HEAD = R"({"ok": false, "error": ")";

std::string long_refusal(std::size_t characters = 100 * 1024 / 3) {
    std::string text = LONG_HEAD;
    for (std::size_t i = 0; i < characters; ++i) text += "账";
    return text;
}

// What is shown of it: its whole characters within the first 64 KiB.
std::string long_refusal_shown() { return long_refusal((64 * 1024 - LONG_HEAD.size()) / 3); }

// How an endpoint behaves in one case.
enum class Side { refuses, accepts, nobody, untrusted, not_utf8, long_answer };

struct ApiCase {
    const char* name;
    Side https;
    Side http;
    // "{HTTPS}" and "{HTTP}" stand for the endpoints' URLs; a line ending in
    // "连接失败: " only has to start with it (the failure's own text follows).
    std::vector<std::string> lines;
};

void PrintTo(const ApiCase& c, std::ostream* os) { *os << c.name; }

// A server in the test process for one endpoint, or none when nobody
// listens.
struct Endpoint {
    std::unique_ptr<FakeServer> server;
    std::string url;

    Endpoint(Side side, bool tls) {
        if (side == Side::nobody) {
            url = std::string(tls ? "https" : "http") +
                  "://127.0.0.1:" + std::to_string(NginxServer::free_port()) + PATH;
            return;
        }
        FakeServer::Options options;
        options.tls = tls;
        server = std::make_unique<FakeServer>(options);
        url = server->url() + PATH;
        if (side == Side::accepts) server->set(PATH, Reply::json(200, R"({"ok": true})"));
        if (side == Side::refuses || side == Side::untrusted)
            server->set(PATH, Reply::json(400, REFUSAL));
        if (side == Side::not_utf8) server->set(PATH, Reply::json(400, "\xff\xfe"));
        if (side == Side::long_answer) server->set(PATH, Reply::json(400, long_refusal()));
    }
    std::size_t requests() const { return server ? server->requests().size() : 0; }
};

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    const std::size_t at = text.find(what);
    return at == std::string::npos ? text : text.replace(at, what.size(), with);
}

class ConnectivityCheck : public ::testing::TestWithParam<ApiCase> {};

TEST_P(ConnectivityCheck, TriesHttpsFirstAndPlainHttpOnlyWithoutAnAnswer) {
    const ApiCase& c = GetParam();
    const Endpoint https(c.https, true), http(c.http, false);
    // The untrusted server's own certificate is not handed over.
    const std::string ca =
        https.server && c.https != Side::untrusted ? https.server->ca_file() : std::string();
    std::ostringstream out;
    probe_api({https.url, http.url, ca}, out);

    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), c.lines.size()) << out.str();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string want =
            replaced(replaced(c.lines[i], "{HTTPS}", https.url), "{HTTP}", http.url);
        if (want.ends_with("连接失败: ")) {
            EXPECT_EQ(lines[i].rfind(want, 0), 0u) << lines[i];
            EXPECT_GT(lines[i].size(), want.size()) << lines[i];
        } else {
            EXPECT_EQ(lines[i], want);
        }
    }
    // Plain HTTP only ever after HTTPS gave no answer.
    const bool https_answered =
        c.https == Side::refuses || c.https == Side::accepts || c.https == Side::long_answer;
    if (https_answered) {
        EXPECT_EQ(http.requests(), 0u);
    }
    if (https.server && c.https != Side::untrusted) {
        const auto seen = https.server->requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].method, "POST");
        EXPECT_EQ(seen[0].body, R"({"username": "@@bad", "password": "x"})");
        EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
        EXPECT_EQ(seen[0].header("User-Agent"), "CorvathLauncher/2.0");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectivityCheck,
    ::testing::Values(
        ApiCase{"https_refuses", Side::refuses, Side::refuses, {"{HTTPS} -> HTTP 400 " + REFUSAL}},
        ApiCase{"https_accepts", Side::accepts, Side::refuses, {"{HTTPS} -> 200 {\"ok\": true}"}},
        ApiCase{"nobody_listens",
                Side::nobody,
                Side::nobody,
                {"{HTTPS} -> 连接失败: ", "{HTTP} -> 连接失败: ", "TESTAPI: 两个端点都连不上"}},
        ApiCase{"only_plain_http_answers",
                Side::nobody,
                Side::refuses,
                {"{HTTPS} -> 连接失败: ", "{HTTP} -> HTTP 400 " + REFUSAL}},
        ApiCase{"untrusted_certificate",
                Side::untrusted,
                Side::nobody,
                {"{HTTPS} -> 连接失败: ", "{HTTP} -> 连接失败: ", "TESTAPI: 两个端点都连不上"}},
        ApiCase{"long_answer",
                Side::long_answer,
                Side::refuses,
                {"{HTTPS} -> HTTP 400 " + long_refusal_shown() + "…"}},
        ApiCase{"answer_not_utf8",
                Side::not_utf8,
                Side::nobody,
                {"{HTTPS} -> 连接失败: ", "{HTTP} -> 连接失败: ", "TESTAPI: 两个端点都连不上"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The check as a program of its own, started without standard streams: it
// still sends its request and ends normally.
TEST(ConnectivityCheckProcess, RunsToItsEndWithoutStandardStreams) {
    FakeServer::Options options;
    options.tls = true;
    FakeServer https(options);
    https.set(PATH, Reply::json(400, REFUSAL));
    const Ran ran = run(
        {.args = {TESTAPI_PROBE_PATH, https.url() + PATH, "http://127.0.0.1:1/", https.ca_file()},
         .closed_streams = true});
    EXPECT_TRUE(ran.ok()) << ran.exit_code;
    EXPECT_EQ(https.requests().size(), 1u);
}

}  // namespace
}  // namespace corvath::launcher::test
