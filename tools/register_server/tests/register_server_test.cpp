/*
 * Runs the registration service behind a real HTTPS server on loopback and checks it through
 * register_at(), through raw posts and by looking into the account store. The base fixture owns
 * the whole chain from temporary folder to listening thread; two derived fixtures differ in the
 * limits they hand to the limiter. Requests over HTTPS share one loopback address, so the test
 * that needs several addresses calls handle() directly.
 */
#include <corvath/net/http.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "account_store.h"
#include "password_hash.h"
#include "rate_limiter.h"
#include "register_at.h"
#include "register_service.h"
#include "temp_dir.h"
#include "test_certificate.h"

namespace corvath::register_server {
namespace {

using register_api::Result;
using register_api::detail::register_at;

const std::string NAME_MSG = "账号名需 3-16 位字母 / 数字 / 下划线";

// The service on a free loopback port with a fresh database and test
// certificate, allowing `per_address` requests per address and `in_all` in
// all per hour.
class RegisterServer : public ::testing::Test {
protected:
    // Tests on this fixture with the default limits send at most seven requests, well under the 20
    // allowed for their one address.
    explicit RegisterServer(int per_address = 20, int in_all = 100)
        : cert_(testing::make_self_signed(dir_.path(), "IP:127.0.0.1", false)),
          store_(dir_.path() / "accounts.db"),
          limiter_(per_address, in_all, std::chrono::hours(1)),
          service_(store_, limiter_),
          server_(cert_.cert_pem.c_str(), cert_.key_pem.c_str()) {
        service_.mount(server_);
        // Binding happens before the thread starts, so port_ is set by the time url() is first
        // used.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // listen_after_bind() blocks its own thread, so readiness is polled here: 5000 waits of at
        // least 1 ms allow some five seconds before giving up the wait.
        for (int i = 0; i < 5000 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~RegisterServer() override {
        // stop() makes listen_after_bind() return. Joining first would wait for ever, and
        // destroying a thread that was not joined ends the program.
        server_.stop();
        thread_.join();
    }

    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + REGISTER_PATH; }
    Result register_as(const std::string& name, const std::string& password) {
        return register_at({url(), cert_.cert_pem.string()}, name, password, 10);
    }
    // A request the launcher would never send: any body, status and JSON back.
    std::pair<long, nlohmann::json> post(const std::string& body) {
        net::Request req;
        req.method = "POST";
        req.url = url();
        req.ca_file = cert_.cert_pem.string();
        req.headers = {{"Content-Type", "application/json"}};
        req.body = body;
        auto answer = net::collect(req);
        // An answer that is not JSON makes parse() throw, which fails the test.
        return {answer.response.status, nlohmann::json::parse(answer.body)};
    }

    // The order of these members matters: the certificate and the database are created inside
    // dir_, and the server needs the certificate's files and calls into service_. Destruction runs
    // in reverse, so the folder goes last.
    testing::TempDir dir_;
    testing::CertificateFiles cert_;
    AccountStore store_;
    RateLimiter limiter_;
    RegisterService service_;
    httplib::SSLServer server_;
    std::thread thread_;
    int port_ = 0;
};

// Neither another password nor other letter case makes a taken name free again. The raw post at
// the end shows the status, which register_as() does not give.
TEST_F(RegisterServer, RegistersANameOnceWhateverItsCase) {
    EXPECT_EQ(register_as("Player_1", "secret"), Result(true, "Player_1"));
    EXPECT_EQ(register_as("Player_1", "another"), Result(false, "该账号名已被注册"));
    EXPECT_EQ(register_as("PLAYER_1", "secret"), Result(false, "该账号名已被注册"));

    auto [status, answer] = post(R"({"username": "Player_1", "password": "secret"})");
    EXPECT_EQ(status, 409);
    EXPECT_EQ(answer["ok"], false);
}

TEST_F(RegisterServer, AnswersTheContractsJson) {
    // The password is six characters and 18 bytes in UTF-8, so it meets the 6-32 rule whichever is
    // counted.
    auto [status, answer] = post(R"({"username": "Player_2", "password": "密码密码密码"})");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(answer, nlohmann::json({{"ok", true}, {"username", "Player_2"}}));
}

TEST_F(RegisterServer, RefusesWhatTheRulesRefuseWith400) {
    // "a-b" is long enough and fails for its hyphen alone; "12345" is one short of the minimum of
    // six. The last three never reach those rules, as handle() refuses their shape first.
    const std::pair<const char*, std::string> cases[] = {
        {R"({"username": "a-b", "password": "secret"})", NAME_MSG},
        {R"({"username": "x'); DROP TABLE accounts;--", "password": "secret"})", NAME_MSG},
        {R"({"username": "Player_3", "password": "12345"})", "密码长度需 6-32 位"},
        {R"({"username": "Player_3"})", "请求格式不正确"},
        {R"(["Player_3", "secret"])", "请求格式不正确"},
        {"not json", "请求格式不正确"},
    };
    for (const auto& [body, error] : cases) {
        SCOPED_TRACE(body);
        auto [status, answer] = post(body);
        EXPECT_EQ(status, 400);
        EXPECT_EQ(answer, nlohmann::json({{"ok", false}, {"error", error}}));
    }
    // The same name still registers, so none of the refused requests above left an account behind.
    EXPECT_EQ(register_as("Player_3", "secret"), Result(true, "Player_3"));
}

TEST_F(RegisterServer, StoresSaltedSlowHashesNotPasswords) {
    const std::string password = "Unmistakable-Pw";
    ASSERT_TRUE(register_as("Player_4", password).first);
    ASSERT_TRUE(register_as("Player_5", password).first);

    const auto first = store_.password_hash("Player_4");
    const auto second = store_.password_hash("Player_5");
    // An assertion rather than an expectation, because the lines below dereference both values.
    ASSERT_TRUE(first && second);
    // rfind() from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(first->rfind("scrypt$15$8$1$", 0), 0u) << *first;
    EXPECT_NE(*first, *second);  // salted
    EXPECT_TRUE(verify_password(password, *first));
    EXPECT_FALSE(verify_password("Unmistakable-Px", *first));

    std::ifstream file(dir_.path() / "accounts.db", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    // Finding the name proves that the search sees stored accounts; without it, the missing
    // password below would also pass on an empty or unread file.
    EXPECT_NE(bytes.find("Player_4"), std::string::npos);
    EXPECT_EQ(bytes.find(password), std::string::npos);
}

class RateLimitedServer : public RegisterServer {
protected:
    // The overall limit keeps its default of 100, so refusals in this fixture come from the
    // address's own limit of three.
    RateLimitedServer() : RegisterServer(3) {}
};

TEST_F(RateLimitedServer, RefusesAnAddressThatSendsTooMany) {
    EXPECT_EQ(post("not json").first, 400);  // every request counts
    EXPECT_TRUE(register_as("Player_6", "secret").first);
    // Refused because the name is taken, not for the rate, yet it takes the third and last place.
    // The next request is therefore the first to get 429.
    EXPECT_FALSE(register_as("Player_6", "secret").first);

    auto [status, answer] = post(R"({"username": "Player_7", "password": "secret"})");
    EXPECT_EQ(status, 429);
    EXPECT_EQ(answer, nlohmann::json({{"ok", false}, {"error", "请求过于频繁，请稍后再试"}}));
    EXPECT_EQ(register_as("Player_7", "secret"), Result(false, "请求过于频繁，请稍后再试"));
    // The limiter answered before create() ran, so the name was never stored.
    EXPECT_FALSE(store_.password_hash("Player_7"));
}

class BusyServer : public RegisterServer {
protected:
    BusyServer() : RegisterServer(2, 5) {}

    // Goes past HTTP so that the address can be chosen freely. The name is pasted into the JSON
    // unescaped, so it must contain no quote or backslash.
    int status_from(const std::string& address, const std::string& name) {
        return service_.handle(R"({"username": ")" + name + R"(", "password": "secret"})", address)
            .status;
    }
};

// Loopback alone offers millions of addresses: each one's own allowance
// must not add up to an unlimited one.
TEST_F(BusyServer, RefusesEveryAddressOnceTheServiceHasHadEnough) {
    // One address past its own limit: refused, and not counted in all.
    EXPECT_EQ(status_from("127.0.0.2", "Player_20"), 200);
    EXPECT_EQ(status_from("127.0.0.2", "Player_21"), 200);
    EXPECT_EQ(status_from("127.0.0.2", "Player_22"), 429);
    EXPECT_EQ(status_from("127.0.0.2", "Player_22"), 429);
    // Fresh addresses fill the rest of the overall allowance, then nobody,
    // not even an address never seen before, gets through.
    EXPECT_EQ(status_from("127.0.0.3", "Player_23"), 200);
    EXPECT_EQ(status_from("127.0.0.4", "Player_24"), 200);
    EXPECT_EQ(status_from("127.0.0.5", "Player_25"), 200);
    for (int n = 6; n < 40; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(status_from("127.0.0." + std::to_string(n), "Player_" + std::to_string(n + 20)),
                  429);
    }
    // Player_26 is the name sent in the loop's first pass (6 + 20).
    EXPECT_FALSE(store_.password_hash("Player_26"));
    // Over HTTPS too.
    EXPECT_EQ(register_as("Player_60", "secret"), Result(false, "请求过于频繁，请稍后再试"));
}

}  // namespace
}  // namespace corvath::register_server
