// The operator tools' progress line: drawn on a terminal, and nothing of the
// kind when standard error goes to a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "nginx_server.h"
#include "publish.h"
#include "run_on_terminal.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using corvath::testing::bytes;
using corvath::testing::run;
using corvath::testing::run_on_terminal;
using corvath::testing::TempDir;

void make_client(const TempDir& dir) {
    for (int i = 0; i < 20; ++i)
        dir.write("element/d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".dat",
                  bytes(100000, i));
}

// The JSON records apart from "progress", whose counts follow the pieces in
// which the bytes happened to arrive.
std::vector<nlohmann::json> records_but_progress(const std::string& out) {
    std::vector<nlohmann::json> records;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        auto r = nlohmann::json::parse(line);
        if (r["type"] != "progress") records.push_back(std::move(r));
    }
    return records;
}

// The text of the line's last drawing, when a line break ended it.
std::string last_drawing(const std::string& shown) {
    if (!shown.ends_with("\r\n")) return "(not ended) " + shown;
    std::string text = shown.substr(0, shown.size() - 2);
    text = text.substr(text.rfind('\r') + 1);
    return text.substr(0, text.find_last_not_of(' ') + 1);  // the padding over a longer one
}

TEST(ToolProgress, MkManifestShowsFilesAndBytesOnATerminalOnly) {
    TempDir client, out;
    make_client(client);
    const auto shown = run_on_terminal(
        {.args = {CORVATH_MKMANIFEST_PATH, client.str(), (out.path() / "a").string()}});
    ASSERT_EQ(shown.exit_code, 0) << shown.err;
    // Redrawn in place, the last drawing with everything done, then the line ends.
    const std::string last = last_drawing(shown.err);
    EXPECT_TRUE(last.starts_with("100%  20/20 files  1.9 MiB/1.9 MiB  ")) << shown.err;
    EXPECT_TRUE(last.ends_with(" 0:00 left")) << shown.err;

    const auto logged =
        run({.args = {CORVATH_MKMANIFEST_PATH, client.str(), (out.path() / "b").string()}});
    ASSERT_EQ(logged.exit_code, 0);
    EXPECT_EQ(logged.err, "");
}

TEST(ToolProgress, UpdateShowsFilesAndBytesOnATerminalAndKeepsItsRecords) {
    TempDir src, patch, work;
    make_client(src);
    corvath::tools::publish(src.path(), patch.path());
    corvath::testing::NginxServer nginx(patch.path());
    const auto update = [&](const std::string& client, bool on_terminal) {
        const corvath::testing::Command command{.args = {CORVATH_UPDATE_PATH, "--client",
                                                         (work.path() / client).string(),
                                                         "--base-url", nginx.url()}};
        return on_terminal ? run_on_terminal(command) : run(command);
    };
    const auto shown = update("a", true);
    ASSERT_EQ(shown.exit_code, 0) << shown.out;
    // After the line, what was fetched of what was updated: all of it here.
    const auto summary = shown.err.rfind("corvath-update: fetched at most ");
    ASSERT_NE(summary, std::string::npos) << shown.err;
    EXPECT_TRUE(shown.err.substr(summary).ends_with(
        " bytes (100.0 %) for the files it updated; delta data saved 0\r\n"))
        << shown.err;
    const std::string last = last_drawing(shown.err.substr(0, summary));
    EXPECT_TRUE(last.starts_with("100%  20/20 files  1.9 MiB/1.9 MiB  ")) << shown.err;
    EXPECT_TRUE(last.ends_with(" 0:00 left")) << shown.err;

    const auto logged = update("b", false);
    ASSERT_EQ(logged.exit_code, 0);
    EXPECT_EQ(logged.err, "");
    EXPECT_EQ(records_but_progress(shown.out), records_but_progress(logged.out));
}

}  // namespace
