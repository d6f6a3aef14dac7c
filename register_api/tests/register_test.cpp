// The registration call against in-process servers: HTTPS with a test
// certificate, a plain-HTTP one, a silent one.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "fake_server.h"
#include "register_at.h"

namespace corvath::register_api::detail {
namespace {

using testing::FakeServer;
using testing::Reply;

constexpr const char* PATH = "/api/account/register";
// Expected where the exchange itself fails: a refused certificate, a failed handshake, silence, or
// a 200 whose body is cut short.
const std::string NETWORK_MSG = "网络连接失败,请检查网络后重试";

FakeServer::Options tls(std::string names = "IP:127.0.0.1,DNS:localhost", bool expired = false) {
    FakeServer::Options o;
    o.tls = true;
    o.cert_names = std::move(names);
    o.cert_expired = expired;
    return o;
}

// Pairs the server's address with its own CA file, so its certificate can be verified. Tests that
// pass an empty string instead expect that same kind of certificate to be refused.
Endpoint trusted(const FakeServer& server) { return {server.url() + PATH, server.ca_file()}; }

// GoogleTest builds a new fixture for each test, so every test starts with its own server and an
// empty request record, and the exact request counts below hold.
class Register : public ::testing::Test {
protected:
    // The defaults pass the local check (an 8-character name, a 6-character password), so a plain
    // call() reaches the server and the result depends on the reply alone.
    Result call(const std::string& name = "Player_1", const std::string& password = "secret") {
        return register_at(trusted(server_), name, password, 5);
    }
    FakeServer server_{tls()};
};

// The password is 7 code points (two Chinese characters, a space, three ASCII characters, one
// emoji), so it passes the 6 to 32 check while exercising each kind of escaping.
TEST_F(Register, SendsOnePostWithTheJsonBodyAndTheUsualHeaders) {
    server_.set(PATH, Reply::json(200, R"({"ok": true, "username": "Player_1"})"));
    EXPECT_EQ(call("Player_1", "密码 \"x\"😀"), Result(true, "Player_1"));

    const auto seen = server_.requests();
    // Must be an ASSERT: on an empty list the next line would index past the end.
    ASSERT_EQ(seen.size(), 1u);
    const auto& r = seen[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, PATH);
    EXPECT_EQ(r.body, R"({"username": "Player_1", "password": "\u5bc6\u7801 \"x\"\ud83d\ude00"})");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("User-Agent"), "CorvathLauncher/2.0");
    // The length counts the bytes of the escaped body, not the characters of the password.
    EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
    EXPECT_EQ(r.header("Accept-Encoding"), "identity");
    EXPECT_EQ(r.header("Connection"), "close");
    EXPECT_EQ(r.header("Host"), "127.0.0.1:" + std::to_string(server_.port()));
    EXPECT_EQ(r.header("Transfer-Encoding"), std::nullopt);
    EXPECT_EQ(r.header("Cookie"), std::nullopt);
}

// The server would answer with success, so a failure text here can come only from the local check.
// The name "a-b" is long enough and fails on its hyphen alone; "12345" is one character short.
TEST_F(Register, RefusedInputSendsNothing) {
    server_.set(PATH, Reply::json(200, R"({"ok": true})"));
    EXPECT_EQ(call("a-b", "secret"), Result(false, "账号名需 3-16 位字母 / 数字 / 下划线"));
    EXPECT_EQ(call("abc", "12345"), Result(false, "密码长度需 6-32 位"));
    EXPECT_TRUE(server_.requests().empty());
}

struct Row {
    const char* what;
    Reply reply;
    Result expected;
};

// An error page as a web server or proxy sends it: the body is not JSON, so a caller has only the
// status to report.
Reply html(int status) {
    Reply r = Reply::with_status(status, "<html><body>Internal Server Error</body></html>");
    r.content_type = "text/html";
    return r;
}

// Starts from a complete success body of 36 bytes and sets the cut at 10, where {"ok": tru is all
// there is: nothing that parses, though the status has already arrived.
Reply truncated(int status = 200) {
    Reply r = Reply::json(status, R"({"ok": true, "username": "Player_1"})");
    r.cut_after = 10;
    return r;
}

// The rows fix these rules: success needs status 200 or 201 and ok being exactly true, and carries
// the reply's username or else the name sent. Otherwise the server's error text wins. Without one,
// the generic text stands alone for a JSON object under 200 or 201, and gets the HTTP status added
// for other statuses or an unusable body.
TEST_F(Register, TurnsEveryAnswerIntoAPair) {
    // The huge body is 1 MiB of spaces before 11 bytes of valid JSON. Leading white space is legal
    // there, so it is the size that must make the call fail.
    const Row rows[] = {
        {"200 ok with username",
         Reply::json(200, R"({"ok":true,"username":"Server_Name"})"),
         {true, "Server_Name"}},
        {"200 ok without username", Reply::json(200, R"({"ok":true})"), {true, "Player_1"}},
        {"201 ok", Reply::json(201, R"({"ok":true})"), {true, "Player_1"}},
        // Only the JSON value true says that the account exists.
        {"ok as 1", Reply::json(200, R"({"ok":1})"), {false, "注册失败"}},
        {"ok as the text true", Reply::json(200, R"({"ok":"true"})"), {false, "注册失败"}},
        {"ok as the text false", Reply::json(200, R"({"ok":"false"})"), {false, "注册失败"}},
        {"ok as a list", Reply::json(200, R"({"ok":[true]})"), {false, "注册失败"}},
        {"ok as an object", Reply::json(200, R"({"ok":{"a":0}})"), {false, "注册失败"}},
        {"ok as a text with error",
         Reply::json(201, R"({"ok":"false","error":"暂停注册"})"),
         {false, "暂停注册"}},
        {"ok false, no error", Reply::json(200, R"({"ok":false})"), {false, "注册失败"}},
        {"ok null", Reply::json(200, R"({"ok":null})"), {false, "注册失败"}},
        {"ok 0", Reply::json(200, R"({"ok":0})"), {false, "注册失败"}},
        {"ok 0.0", Reply::json(200, R"({"ok":0.0})"), {false, "注册失败"}},
        {"ok empty text", Reply::json(200, R"({"ok":""})"), {false, "注册失败"}},
        {"ok empty list", Reply::json(200, R"({"ok":[]})"), {false, "注册失败"}},
        {"ok empty object", Reply::json(200, R"({"ok":{}})"), {false, "注册失败"}},
        {"no ok", Reply::json(200, R"({"username":"Player_1"})"), {false, "注册失败"}},
        {"200 ok false with error",
         Reply::json(200, R"({"ok":false,"error":"暂停注册"})"),
         {false, "暂停注册"}},
        {"409 with error",
         Reply::json(409, R"({"ok":false,"error":"该账号名已被注册"})"),
         {false, "该账号名已被注册"}},
        {"429 with error",
         Reply::json(429, R"({"ok":false,"error":"请求过于频繁，请稍后再试"})"),
         {false, "请求过于频繁，请稍后再试"}},
        {"400 ok true, no error",
         Reply::json(400, R"({"ok":true})"),
         {false, "注册失败 (HTTP 400)"}},
        {"403 ok true with error",
         Reply::json(403, R"({"ok":true,"error":"禁止"})"),
         {false, "禁止"}},
        {"500 HTML page", html(500), {false, "注册失败 (HTTP 500)"}},
        {"502 JSON list", Reply::json(502, "[1, 2]"), {false, "注册失败 (HTTP 502)"}},
        {"503 ill-formed UTF-8",
         Reply::json(503, "{\"error\":\"\xff\xfe\"}"),
         {false, "注册失败 (HTTP 503)"}},
        {"404 empty body", Reply::with_status(404), {false, "注册失败 (HTTP 404)"}},
        {"307 not followed", Reply::redirect(307, "/elsewhere"), {false, "注册失败 (HTTP 307)"}},
        {"200 HTML page", html(200), {false, "注册失败 (HTTP 200)"}},
        {"200 JSON list", Reply::json(200, "[true]"), {false, "注册失败 (HTTP 200)"}},
        {"200 ill-formed UTF-8",
         Reply::json(200, "{\"ok\":true,\"username\":\"\xff\"}"),
         {false, "注册失败 (HTTP 200)"}},
        {"200 huge body",
         Reply::json(200, std::string(1 << 20, ' ') + R"({"ok":true})"),
         {false, "注册失败 (HTTP 200)"}},
        {"200 cut short", truncated(), {false, NETWORK_MSG}},
        // The status came; only its body is missing.
        {"409 cut short", truncated(409), {false, "注册失败 (HTTP 409)"}},
        {"500 cut short", truncated(500), {false, "注册失败 (HTTP 500)"}},
    };
    // A 307 asks the client to repeat the POST, body included, at the new address. This target
    // answers with success, so following the redirect would show both in the result and in the
    // request record.
    server_.set("/elsewhere", Reply::json(200, R"({"ok":true})"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // One reply is queued for one call, so a row's reply and its expected result stay in step.
        server_.queue(PATH, row.reply);
        EXPECT_EQ(call(), row.expected);
    }
    // One request per row: neither an error status nor a body cut short may make the client send
    // the password again.
    EXPECT_EQ(server_.requests_to(PATH).size(), std::size(rows));
    EXPECT_TRUE(server_.requests_to("/elsewhere").empty());
}

// Each server has a single flaw. The first has a valid name and date but its CA is not supplied;
// the other two have their CA supplied, so only the expiry or the wrong name can be the cause.
TEST(RegisterTls, RefusesServersItCannotTrustAndSendsThemNothing) {
    FakeServer untrusted(tls());
    FakeServer expired(tls("IP:127.0.0.1,DNS:localhost", true));
    FakeServer other_name(tls("DNS:other.example"));
    for (auto* server : {&untrusted, &expired, &other_name})
        server->set(PATH, Reply::json(200, "{}"));

    EXPECT_EQ(register_at({untrusted.url() + PATH, ""}, "Player_1", "secret", 5),
              Result(false, NETWORK_MSG));
    EXPECT_EQ(register_at(trusted(expired), "Player_1", "secret", 5), Result(false, NETWORK_MSG));
    EXPECT_EQ(register_at(trusted(other_name), "Player_1", "secret", 5),
              Result(false, NETWORK_MSG));
    // The certificate is checked during the handshake, before any HTTP is written, so a refusal
    // must leave no request behind.
    for (auto* server : {&untrusted, &expired, &other_name})
        EXPECT_TRUE(server->requests().empty());
}

TEST(RegisterTls, NeverSpeaksPlainHttp) {
    FakeServer plain;
    plain.set(PATH, Reply::json(200, R"({"ok":true})"));
    const std::string host_port = "127.0.0.1:" + std::to_string(plain.port());

    // An https address whose server speaks plain HTTP: the handshake fails.
    EXPECT_EQ(register_at({"https://" + host_port + PATH, ""}, "Player_1", "secret", 5),
              Result(false, NETWORK_MSG));
    // A plain-HTTP address is not used at all.
    EXPECT_EQ(register_at({"http://" + host_port + PATH, ""}, "Player_1", "secret", 5),
              Result(false, NETWORK_MSG));
    // Holds for both attempts: the first offers only TLS handshake bytes, the second is turned
    // down for its scheme.
    EXPECT_TRUE(plain.requests().empty());
}

// OpenSSL reads these variables for its default trust store; the launcher's
// trust must not depend on them.
TEST(RegisterTls, EnvironmentCannotAddATrustedCertificate) {
    FakeServer server(tls());
    server.set(PATH, Reply::json(200, R"({"ok":true})"));
    // The folder part of the CA file's path, because SSL_CERT_DIR names a directory and not a
    // file.
    const auto dir = server.ca_file().substr(0, server.ca_file().rfind('/'));
    ::setenv("SSL_CERT_FILE", server.ca_file().c_str(), 1);
    ::setenv("SSL_CERT_DIR", dir.c_str(), 1);
    ::setenv("CURL_CA_BUNDLE", server.ca_file().c_str(), 1);
    // The result is kept and checked only after the variables are unset: the environment belongs
    // to the whole process and would reach later tests.
    const Result result = register_at({server.url() + PATH, ""}, "Player_1", "secret", 5);
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");
    ::unsetenv("CURL_CA_BUNDLE");
    EXPECT_EQ(result, Result(false, NETWORK_MSG));
    EXPECT_TRUE(server.requests().empty());
}

// A listening socket that never accepts: the kernel completes the connection
// and nothing ever answers, not even the TLS handshake.
class MuteListener {
public:
    MuteListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zero-initialised, so the port is 0 and the kernel picks a free one at bind; getsockname
        // then writes the chosen port back into this structure.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("mute listener: cannot listen");
        port_ = ntohs(addr.sin_port);
    }
    ~MuteListener() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    MuteListener(const MuteListener&) = delete;
    MuteListener& operator=(const MuteListener&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Connecting succeeds at once, so the half-second limit has to cover the wait for the handshake
// too.
TEST(RegisterTimeout, ASilentServerGivesTheNetworkMessage) {
    MuteListener mute;
    const std::string url = "https://127.0.0.1:" + std::to_string(mute.port()) + PATH;
    EXPECT_EQ(register_at({url, ""}, "Player_1", "secret", 0.5), Result(false, NETWORK_MSG));
}

TEST(RegisterTimeout, AnAnswerThatNeverComesGivesTheNetworkMessage) {
    FakeServer server(tls());
    Reply silent = Reply::json(200, R"({"ok":true})");
    silent.delay_seconds = 120;  // cut short when the server stops
    server.set(PATH, silent);
    EXPECT_EQ(register_at(trusted(server), "Player_1", "secret", 2), Result(false, NETWORK_MSG));
    // The request did arrive, so the server may have acted on it; a repeat could register twice.
    EXPECT_EQ(server.requests().size(), 1u);  // sent once, never again
}

// A server that sends a byte now and then never lets a single wait run out;
// the bound of the whole exchange ends it all the same.
TEST(RegisterTimeout, ATricklingAnswerEndsAtTheExchangeBound) {
    FakeServer server(tls());
    Reply trickle = Reply::json(200, R"({"ok":true,"username":"Player_1"})");
    trickle.stall_after = 1;
    trickle.stall_seconds = 120;  // cut short when the server stops
    server.set(PATH, trickle);
    // A single wait may last 60 seconds but the whole exchange only 1, so the exchange bound must
    // end this call. It has a text of its own, which tells the two limits apart.
    EXPECT_EQ(register_at(trusted(server), "Player_1", "secret", 60, 1),
              Result(false, "注册超时,请检查网络后重试"));
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace corvath::register_api::detail
