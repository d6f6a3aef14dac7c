// Many requests at once: each ends on its own, with its own answer or
// failure, whatever the others do, and connections are kept open.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "corvath/core/base/constants.h"
#include "corvath/net/batch.h"
#include "fake_server.h"
#include "nginx_server.h"

namespace {

using corvath::testing::bytes;
using corvath::testing::FakeServer;
using corvath::testing::NginxServer;
using corvath::testing::Reply;
namespace net = corvath::net;

struct Outcome {
    long status = 0;
    std::string body;
    std::string failure;  // the exception's text; empty: none
    bool timed_out = false;
};

TEST(Batch, EachRequestEndsOnItsOwnAnswerOrFailure) {
    FakeServer server;
    Reply slow = Reply::ok("late");
    slow.delay_seconds = 3;
    server.set("/slow", slow);
    server.set("/gone", Reply::with_status(404, "no such file"));
    // Lengths run from 100 to 111 and the seeds differ, so a body handed to the wrong request
    // would show.
    for (int i = 0; i < 12; ++i) server.set("/f" + std::to_string(i), Reply::ok(bytes(100 + i, i)));

    // Declared before the batch, so it outlives the callbacks that write into it.
    std::map<std::string, Outcome> outcomes;
    net::Batch batch(3);
    // Only the stalled request gets a short wait: the others keep the
    // ordinary one, so a busy machine cannot turn their answers into
    // time-outs.
    auto add = [&](const std::string& name, const std::string& url, bool refuse_head = false,
                   double wait_timeout = net::DEFAULT_TIMEOUT) {
        net::Batch::Item item;
        item.request.url = url;
        item.request.headers = corvath::core::UA;
        item.request.wait_timeout = wait_timeout;
        // std::map keeps references to its values valid while later calls insert more names, so
        // the callbacks may hold this one.
        Outcome& out = outcomes[name];
        if (refuse_head)
            item.on_head = [](const net::Response&) { throw std::runtime_error("not wanted"); };
        // Appends, because a body may arrive in more than one piece.
        item.on_body = [&out](const char* d, std::size_t n) { out.body.append(d, n); };
        item.on_done = [&out](const net::Response& r, std::exception_ptr failure) {
            out.status = r.status;
            try {
                // Rethrowing is how the type and text are read from an exception_ptr. NetError is
                // caught ahead of std::exception because timed_out() is read only from it.
                if (failure) std::rethrow_exception(failure);
            } catch (const net::NetError& e) {
                out.failure = e.what();
                out.timed_out = e.timed_out();
            } catch (const std::exception& e) {
                out.failure = e.what();
            }
        };
        batch.add(std::move(item));
    };
    add("slow", server.url() + "/slow", false, 0.5);
    add("gone", server.url() + "/gone");
    // Asks for the same path as "f0" below: refusing one answer must leave the other whole.
    add("refused head", server.url() + "/f0", true);
    add("closed port", "http://127.0.0.1:" + std::to_string(NginxServer::free_port()) + "/x");
    for (int i = 0; i < 12; ++i)
        add("f" + std::to_string(i), server.url() + "/f" + std::to_string(i));
    batch.run();

    EXPECT_TRUE(outcomes["slow"].timed_out) << outcomes["slow"].failure;
    // A 404 counts as an answer, not a failure: its body comes through on_body and the failure
    // text stays empty.
    EXPECT_EQ(outcomes["gone"].status, 404);
    EXPECT_EQ(outcomes["gone"].body, "no such file");
    EXPECT_EQ(outcomes["gone"].failure, "");
    // The status was known before on_head threw, so on_done still reports 200, with the thrown
    // text as the failure and no body delivered.
    EXPECT_EQ(outcomes["refused head"].status, 200);
    EXPECT_EQ(outcomes["refused head"].failure, "not wanted");
    EXPECT_EQ(outcomes["refused head"].body, "");
    // An Outcome starts with status 0 and no failure text, so this non-empty text is what shows
    // that on_done ran here.
    EXPECT_NE(outcomes["closed port"].failure, "");
    EXPECT_EQ(outcomes["closed port"].status, 0);
    for (int i = 0; i < 12; ++i) {
        const Outcome& out = outcomes["f" + std::to_string(i)];
        EXPECT_EQ(out.status, 200) << i;
        EXPECT_EQ(out.body, bytes(100 + i, i)) << i;
        EXPECT_EQ(out.failure, "") << i;
    }
    for (const auto& r : server.requests_to("/f5")) {
        // HTTP/1.1 keeps a connection open unless a Connection header says otherwise, so none may
        // be sent.
        EXPECT_EQ(r.header("Connection"), std::nullopt);
        EXPECT_EQ(r.header("User-Agent"), "CorvathLauncher/2.0");
        EXPECT_EQ(r.header("Accept-Encoding"), "identity");
    }
}

}  // namespace
