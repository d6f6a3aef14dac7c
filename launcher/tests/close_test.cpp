// Closing the window while the update worker downloads ends the process at
// once and cleanly, and the partial file is picked up by the next run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "corvath/core/base/hash.h"
#include "corvath/core/update/worker.h"
#include "fake_server.h"
#include "run.h"
#include "temp_dir.h"

namespace corvath::launcher::test {
namespace {

using corvath::testing::bytes;
using corvath::testing::FakeServer;
using corvath::testing::Ran;
using corvath::testing::Reply;
using corvath::testing::run;
using corvath::testing::TempDir;

TEST(CloseWhileDownloading, EndsAtOnceAndLeavesAResumablePartialFile) {
    TempDir client;
    client.write("element/elementclient.exe", "#!/bin/sh\n");
    const std::string content = bytes(3 << 20);
    const auto remote = client.write("remote.bin", content);
    const std::string sha = core::sha256_file(remote.string());
    std::filesystem::remove(remote);

    FakeServer server;
    nlohmann::json manifest = {
        {"files", {{"element/big.bin", {{"sha256", sha}, {"size", content.size()}}}}}};
    server.set("/manifest.json", Reply::json(200, manifest.dump()));
    Reply slow = Reply::ok(content);
    slow.stall_after = 1 << 20;  // then hangs: the player closes meanwhile
    slow.stall_seconds = 60;
    server.queue("/files/element/big.bin", slow);

    const std::string part = (client.path() / "element/big.bin.part").string();
    const Ran ran = run({.args = {CLOSE_PROBE_PATH, part},
                         .env = {{"QT_QPA_PLATFORM", "offscreen"},
                                 {"CORVATH_CLIENT_ROOT", client.str()},
                                 {"CORVATH_UPDATER_BASE_URL", server.url()}}},
                        std::chrono::seconds(30));
    ASSERT_TRUE(ran.finished) << "the launcher hung after the close";
    EXPECT_EQ(ran.exit_code, 0) << ran.out << ran.err;

    const std::string partial = corvath::testing::read_file(part);
    ASSERT_FALSE(partial.empty());
    ASSERT_LT(partial.size(), content.size());
    EXPECT_EQ(partial, content.substr(0, partial.size()));
    EXPECT_FALSE(std::filesystem::exists(client.path() / "element/big.bin"));

    // The next run asks only for the rest and completes the file.
    server.clear_requests();
    server.set("/files/element/big.bin", Reply::ok(content));
    core::Worker(server.url(), client.str(), std::make_shared<core::ProgressQueue>()).run();
    const auto gets = server.requests_to("/files/element/big.bin");
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].header("Range"), "bytes=" + std::to_string(partial.size()) + "-");
    EXPECT_EQ(corvath::testing::read_file(client.path() / "element/big.bin"), content);
}

// A window that cannot be closed is a failure like any other of the window:
// reported with its reason, and the exit status says so.
TEST(CloseFailure, IsReportedAndEndsWithAFailureStatus) {
    TempDir dir;
    const Ran ran =
        run({.args = {QUIT_FAILURE_PROBE_PATH},
             .env = {{"QT_QPA_PLATFORM", "offscreen"}, {"CORVATH_CLIENT_ROOT", dir.str()}}});
    ASSERT_TRUE(ran.finished) << "the launcher hung after the failed close";
    const std::string output = ran.out + ran.err;
    EXPECT_EQ(ran.exit_code, 1) << output;
    EXPECT_NE(output.find("closing the window: the window refused to hide"), std::string::npos)
        << output;
}

}  // namespace
}  // namespace corvath::launcher::test
