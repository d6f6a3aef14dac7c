// The HTTP layer against the in-process fake server: what goes on the wire,
// how answers, failures, stalls and TLS come back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvath/core/base/constants.h"
#include "corvath/net/http.h"
#include "fake_server.h"

namespace {

using corvath::net::Request;
using corvath::testing::bytes;
using corvath::testing::FakeServer;
using corvath::testing::Reply;
namespace net = corvath::net;

// Assigning UA replaces the whole header set, so a test adds its own headers (Range, Host,
// Content-Type) after this call. The method is left at the default of Request, which the first
// test sees on the wire as GET.
Request get(const std::string& url) {
    Request r;
    r.url = url;
    r.headers = corvath::core::UA;
    return r;
}

// Keeps the size of each delivered piece apart from the joined bytes, so a test can tell wrong
// grouping from wrong content. An empty `sizes` shows that the handler was never called.
struct Pieces {
    std::vector<std::size_t> sizes;
    std::string bytes;
    // The handler keeps a bare pointer to this object, so the object must stay alive and in place
    // until the fetch returns.
    net::BodyHandler handler() {
        return [this](const char* d, std::size_t n) {
            sizes.push_back(n);
            bytes.append(d, n);
        };
    }
};

// The range starts at byte 100 of 2500, which leaves 2400 bytes. With a chunk of 1000 they must
// arrive as 1000, 1000 and a shorter last piece of 400, however the network split them.
// Content-Range ends at 2499 because its positions count from zero and include the last byte.
TEST(Http, GetSendsFixedHeadersAndRegroupsTheBodyIntoPieces) {
    FakeServer server;
    const std::string body = bytes(2500);
    server.set("/f", Reply::ok(body));
    Request req = get(server.url() + "/f");
    req.headers["Range"] = "bytes=100-";
    req.chunk = 1000;
    Pieces pieces;
    // Starts at 0, which is no HTTP status, so the check below also fails when the head callback
    // is never called.
    long head_status = 0;
    auto resp =
        net::fetch(req, pieces.handler(), [&](const net::Response& r) { head_status = r.status; });

    EXPECT_EQ(resp.status, 206);
    EXPECT_EQ(head_status, 206);
    EXPECT_EQ(resp.header("Content-Range"), "bytes 100-2499/2500");
    EXPECT_EQ(resp.content_length(), 2400u);
    EXPECT_EQ(pieces.bytes, body.substr(100));
    EXPECT_EQ(pieces.sizes, (std::vector<std::size_t>{1000, 1000, 400}));

    auto seen = server.requests();
    // ASSERT rather than EXPECT: with no request recorded, the accesses to seen[0] below would
    // read past the end.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].header("User-Agent"), "CorvathLauncher/2.0");
    EXPECT_EQ(seen[0].header("Range"), "bytes=100-");
    EXPECT_EQ(seen[0].header("Accept-Encoding"), "identity");
    EXPECT_EQ(seen[0].header("Connection"), "close");
    EXPECT_FALSE(seen[0].header("Accept"));
    EXPECT_FALSE(seen[0].header("Cookie"));
}

// For an error status fetch throws HttpError, and the error page must not reach the body handler,
// where a caller could take it for file content. ADD_FAILURE, unlike FAIL, lets the loop go on to
// the remaining codes.
TEST(Http, ErrorStatusCarriesItsCodeAndNoBodyReachesTheCaller) {
    FakeServer server;
    for (int code : {403, 404, 416, 500}) {
        server.set("/x", Reply::with_status(code, "oops"));
        Pieces pieces;
        try {
            net::fetch(get(server.url() + "/x"), pieces.handler());
            ADD_FAILURE() << "no HttpError for " << code;
        } catch (const net::HttpError& e) {
            EXPECT_EQ(e.status(), code);
            EXPECT_NE(std::string(e.what()).find(std::to_string(code)), std::string::npos);
        }
        EXPECT_TRUE(pieces.sizes.empty());
    }
    // collect keeps any status with its body, for callers that read error pages
    auto c = net::collect(get(server.url() + "/x"));
    // The loop replaced the reply for /x on each pass, so the one still in place is the last, 500.
    EXPECT_EQ(c.response.status, 500);
    EXPECT_EQ(c.body, "oops");
}

// The same /old answers both requests. The GET ends at /new, while the POST comes back with the
// 302 itself. The count for /new is taken after both, so a POST that was followed would make it 2.
TEST(Http, RedirectsAreFollowedForGetButNotForPost) {
    FakeServer server;
    server.set("/old", Reply::redirect(302, "/new"));
    server.set("/new", Reply::ok("moved here"));
    auto resp = net::fetch_string(get(server.url() + "/old"));
    EXPECT_EQ(resp, "moved here");

    Request post = get(server.url() + "/old");
    post.method = "POST";
    post.body = "{}";
    auto c = net::collect(post);
    EXPECT_EQ(c.response.status, 302);
    EXPECT_EQ(server.requests_to("/new").size(), 1u);
}

TEST(Http, PostSendsItsBodyWithLengthAndCallerHeaders) {
    FakeServer server;
    server.set("/api", Reply::json(409, R"({"ok": false})"));
    Request req = get(server.url() + "/api");
    req.method = "POST";
    req.body = R"({"username": "abc", "password": "\u4e2d"})";
    req.headers["Content-Type"] = "application/json";
    auto c = net::collect(req);
    EXPECT_EQ(c.response.status, 409);
    EXPECT_EQ(c.response.header("content-type"), "application/json");

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, req.body);
    EXPECT_EQ(seen[0].header("Content-Length"), std::to_string(req.body.size()));
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    // The body must go out in one exchange under its Content-Length: not in chunks, and without an
    // Expect header, which announces a wait for the server's interim answer.
    EXPECT_FALSE(seen[0].header("Transfer-Encoding"));
    EXPECT_FALSE(seen[0].header("Expect"));
}

// The connection closes after 120000 of 300000 bytes. All of those bytes must have reached the
// handler before the error is thrown, and the error must not count as a time-out. The comparison
// relies on bytes() giving the same content on every call.
TEST(Http, CutConnectionFailsAfterHandingOverWhatArrived) {
    FakeServer server;
    Reply r = Reply::ok(bytes(300000));
    r.cut_after = 120000;
    server.set("/f", r);
    Pieces pieces;
    try {
        net::fetch(get(server.url() + "/f"), pieces.handler());
        FAIL() << "a short body must fail";
    } catch (const net::NetError& e) {
        EXPECT_FALSE(e.timed_out());
    }
    EXPECT_EQ(pieces.bytes, bytes(300000).substr(0, 120000));
}

// The wait limit covers both kinds of silence: a pause in the middle of the body and a server that
// has not begun to answer. Both last 30 seconds against a limit of 1, so neither can end by itself
// first.
TEST(Http, StallLongerThanTheWaitTimeOutFails) {
    FakeServer server;
    Reply mid = Reply::ok(bytes(50000));
    mid.stall_after = 20000;
    mid.stall_seconds = 30;
    server.set("/mid", mid);
    Reply before = Reply::ok("late");
    before.delay_seconds = 30;
    server.set("/before", before);

    for (const char* path : {"/mid", "/before"}) {
        Request req = get(server.url() + path);
        req.wait_timeout = 1;
        Pieces pieces;
        try {
            net::fetch(req, pieces.handler());
            ADD_FAILURE() << path << " did not time out";
        } catch (const net::NetError& e) {
            EXPECT_TRUE(e.timed_out()) << path << ": " << e.what();
        }
        // Only /mid sends part of its body before going silent, so only there is a byte count to
        // check.
        if (std::string(path) == "/mid") {
            EXPECT_EQ(pieces.bytes.size(), 20000u);
        }
    }
}

// Data now and then keeps every single wait short; the bound of the whole
// exchange ends it all the same, and says which limit ran out. A request
// inside its bound is not touched by it.
TEST(Http, TheWholeExchangeEndsAtItsBound) {
    FakeServer server;
    Reply slow = Reply::ok(bytes(50000));
    slow.stall_after = 20000;
    slow.stall_seconds = 120;  // cut short when the server stops
    server.set("/slow", slow);
    server.set("/quick", Reply::ok("quick"));

    Request req = get(server.url() + "/slow");
    // The wait time-out keeps its default here, and the type of the exception tells this limit
    // from that one.
    req.total_timeout = 1;
    Pieces pieces;
    EXPECT_THROW(net::fetch(req, pieces.handler()), net::OverrunError);
    EXPECT_EQ(pieces.bytes.size(), 20000u);

    Request quick = get(server.url() + "/quick");
    quick.total_timeout = 60;
    EXPECT_EQ(net::fetch_string(quick), "quick");
}

TEST(Http, ConnectionRefusedIsANetworkFailure) {
    int port;
    {
        // The server only serves to obtain a port number. It is gone at the end of this block, so
        // nothing of the test listens there when the request is made.
        FakeServer gone;
        port = gone.port();
    }
    try {
        net::fetch_string(get("http://127.0.0.1:" + std::to_string(port) + "/x"));
        FAIL();
    } catch (const net::NetError& e) {
        EXPECT_FALSE(e.timed_out());
    }
}

// The name ends in .invalid, which is reserved and never resolves, so the request can succeed only
// through the connect_to entry. That entry reads host:port:address:port, and its first port is 80
// because the URL names none. The caller's Host header must replace the one derived from the URL.
TEST(Http, ConnectToSendsARequestForOneHostToAnotherAddress) {
    FakeServer server;
    server.set("/downloads/a.zip", Reply::ok("zip"));
    Request req = get("http://files.corvath.invalid/downloads/a.zip");
    req.connect_to = {"files.corvath.invalid:80:127.0.0.1:" + std::to_string(server.port())};
    req.headers["Host"] = "corvath.example";
    EXPECT_EQ(net::fetch_string(req), "zip");
    EXPECT_EQ(server.requests()[0].header("Host"), "corvath.example");
}

TEST(Http, TlsVerifiesTheCertificateAgainstTheExtraAuthority) {
    FakeServer good({.tls = true});
    good.set("/api", Reply::json(200, R"({"ok": true})"));
    Request req = get(good.url() + "/api");
    req.ca_file = good.ca_file();
    EXPECT_EQ(net::fetch_string(req), R"({"ok": true})");

    req.ca_file.clear();  // system roots only: the test certificate is unknown
    EXPECT_THROW(net::fetch_string(req), net::NetError);

    FakeServer wrong_name({.tls = true, .cert_names = "DNS:other.example"});
    FakeServer expired({.tls = true, .cert_expired = true});
    // Each server's own authority is accepted here, so the wrong name or the expired date alone is
    // left to cause the failure. The empty request list shows that it comes during the handshake,
    // before any request is sent.
    for (FakeServer* s : {&wrong_name, &expired}) {
        s->set("/api", Reply::json(200, "{}"));
        Request r = get(s->url() + "/api");
        r.ca_file = s->ca_file();
        EXPECT_THROW(net::fetch_string(r), net::NetError);
        EXPECT_TRUE(s->requests().empty());
    }
}

}  // namespace

namespace {

// Sets environment variables for one test and puts the old values back, in
// the C runtime's copy that std::getenv reads (_putenv_s passes them on to
// the process environment on Windows, where an empty value removes one).
void set_env(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    // Here an empty string and no value differ: the first leaves the variable set but empty, and
    // only nullopt removes it.
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
#endif
}

// Clears both spellings of every proxy variable before it sets those of the case, so settings of
// the machine cannot leak into the result. Only the names listed here are saved, so a case that
// needs another variable must have it added to the list.
class ScopedEnv {
public:
    explicit ScopedEnv(std::vector<std::pair<std::string, std::string>> vars) {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            const char* old = std::getenv(name);
            // The value is copied before set_env runs, because changing the environment may
            // invalidate the pointer from getenv.
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            set_env(name, std::nullopt);
        }
        for (const auto& [k, v] : vars) set_env(k, v);
    }
    ~ScopedEnv() {
        for (const auto& [k, v] : saved_) set_env(k, v);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// An empty `proxy` means a direct connection. The entry ".site.test" matches dl.site.test despite
// the space before it, its leading dot and the port in the URL. The entry "site.test" must not
// match notsite.test, since a domain matches only as a whole or after a dot.
TEST(Http, EnvironmentProxyIsReadAsLibcurlReadsIt) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> env;
        std::string url, proxy;
    } cases[] = {
        {"none", {}, "http://192.0.2.10/c.zip", ""},
        {"http_proxy",
         {{"http_proxy", "http://p:3128"}},
         "http://192.0.2.10/c.zip",
         "http://p:3128"},
#ifndef _WIN32  // Windows environment names ignore case.
        {"upper-case HTTP_PROXY is not read", {{"HTTP_PROXY", "http://p:3128"}}, "http://h/c", ""},
#endif
        {"https", {{"HTTPS_PROXY", "http://p:8080"}}, "https://h/c", "http://p:8080"},
        {"all_proxy", {{"ALL_PROXY", "http://p:1"}}, "http://h/c", "http://p:1"},
        {"no_proxy domain",
         {{"http_proxy", "http://p:1"}, {"no_proxy", "a.test, .site.test"}},
         "http://dl.site.test:8080/c",
         ""},
        {"no_proxy address",
         {{"http_proxy", "http://p:1"}, {"NO_PROXY", "192.0.2.10"}},
         "http://192.0.2.10/c",
         ""},
        {"no_proxy other host",
         {{"http_proxy", "http://p:1"}, {"no_proxy", "site.test"}},
         "http://notsite.test/c",
         "http://p:1"},
        {"no_proxy star", {{"http_proxy", "http://p:1"}, {"no_proxy", "*"}}, "http://h/c", ""},
    };
    for (const auto& c : cases) {
        // Built anew on each pass and destroyed at its end, so no case sees the variables of the
        // one before.
        ScopedEnv env(c.env);
        EXPECT_EQ(net::environment_proxy(c.url), c.proxy) << c.what;
    }
}

}  // namespace
