// The file of the highest manifest serials: whatever it holds, it never
// blocks an update, and writing it keeps the other servers' entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "serial_state.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using corvath::core::detail::SERIAL_STATE_NAME;
using corvath::core::detail::SerialState;
using corvath::testing::read_file;
using corvath::testing::TempDir;

// Spliced unescaped into the JSON texts below, so it must hold no quote or backslash.
const std::string SERVER = "http://patch.example:8080/corvath";

// GoogleTest builds a new fixture for each test, so every test starts in its own folder with no
// state file.
class SerialStateFile : public ::testing::Test {
protected:
    TempDir dir;
    // Members initialise in declaration order: `file` needs `dir`, and `state` needs `file`, so
    // keep these three in this order.
    fs::path file = dir.path() / SERIAL_STATE_NAME;
    // Built without a channel, so it works on the top-level "serials" object, not on "channels".
    SerialState state{file};
};

TEST_F(SerialStateFile, MissingOrDamagedFileCountsAsZeroAndIsReplacedOnTheNextRecord) {
    EXPECT_EQ(state.highest(SERVER), 0u);
    const std::string cases[] = {
        "",
        "garbage \xff\xfe",
        R"({"serials": {")" + SERVER + R"(": 9)",  // cut short
        "[9]",
        R"({"serials": [9]})",
        R"({"serials": {")" + SERVER + R"(": "9"}})",
        R"({"serials": {")" + SERVER + R"(": -9}})",
        R"({"serials": {")" + SERVER + R"(": 9.5}})",
        R"({"serials": {")" + SERVER + R"(": {"serial": 9}}})",
        R"({")" + SERVER + R"(": 9})",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        // Overwrites the 4 recorded in the previous round; otherwise the next check would read
        // that instead of the damaged text.
        dir.write(SERIAL_STATE_NAME, text);
        EXPECT_EQ(state.highest(SERVER), 0u);
        state.record(SERVER, 4);
        EXPECT_EQ(state.highest(SERVER), 4u);
        EXPECT_TRUE(nlohmann::json::accept(read_file(file)));
    }
}

TEST_F(SerialStateFile, KeepsOneSerialPerServer) {
    state.record(SERVER, 7);
    state.record("https://cdn.example/corvath", 3);
    state.record(SERVER, 8);
    EXPECT_EQ(state.highest(SERVER), 8u);
    EXPECT_EQ(state.highest("https://cdn.example/corvath"), 3u);
    // URLs match as exact strings: neither a trailing slash nor a shared prefix finds the entry
    // holding 8.
    EXPECT_EQ(state.highest(SERVER + "/"), 0u);  // another URL, another server
    EXPECT_EQ(state.highest("http://patch.example:8080"), 0u);
}

// Each channel numbers its manifests on its own; what older builds wrote
// for manifests without a channel stays where they read it.
TEST_F(SerialStateFile, KeepsEachChannelApartFromTheOthersAndFromOlderBuilds) {
    // `state` was constructed before this write yet must report 40 below, so the file is read at
    // the call, not at construction. "note" stands for a member the class does not know and must
    // carry over.
    dir.write(SERIAL_STATE_NAME, R"({"serials": {")" + SERVER + R"(": 40}, "note": "kept"})");
    const SerialState live{file, "live"}, beta{file, "beta"};
    // A channel without an entry gives 0 and does not fall back to the 40 under "serials".
    EXPECT_EQ(live.highest(SERVER), 0u);
    live.record(SERVER, 3);
    beta.record(SERVER, 900);
    EXPECT_EQ(live.highest(SERVER), 3u);
    EXPECT_EQ(beta.highest(SERVER), 900u);
    EXPECT_EQ(state.highest(SERVER), 40u);
    state.record(SERVER, 41);
    EXPECT_EQ(live.highest(SERVER), 3u);

    // Comparing parsed documents leaves member order and whitespace free, while a lost or extra
    // member still fails.
    const auto doc = nlohmann::json::parse(read_file(file));
    EXPECT_EQ(doc, nlohmann::json::parse(R"({"serials": {")" + SERVER + R"(": 41}, "note": "kept",
        "channels": {"live": {")" + SERVER +
                                         R"(": 3}, "beta": {")" + SERVER + R"(": 900}}})"));

    // A damaged channel object counts as nothing recorded and is replaced.
    dir.write(SERIAL_STATE_NAME,
              R"({"channels": {"live": [3]}, "serials": {")" + SERVER + R"(": 5}})");
    EXPECT_EQ(live.highest(SERVER), 0u);
    live.record(SERVER, 2);
    EXPECT_EQ(live.highest(SERVER), 2u);
    EXPECT_EQ(state.highest(SERVER), 5u);
    // Here "channels" itself has the wrong type, not just one channel's entry.
    dir.write(SERIAL_STATE_NAME, R"({"channels": 7})");
    EXPECT_EQ(live.highest(SERVER), 0u);
}

TEST_F(SerialStateFile, FailedWriteLeavesNoPartialFileAndThrows) {
    // The path under the state file's name makes that name a non-empty folder, which no regular
    // file can replace.
    dir.write(std::string(SERIAL_STATE_NAME) + "/in-the-way", "x");
    EXPECT_ANY_THROW(state.record(SERVER, 1));
    EXPECT_EQ(read_file(file / "in-the-way"), "x");
    EXPECT_FALSE(fs::exists(dir.path() / (std::string(SERIAL_STATE_NAME) + ".part")));
    // Reading still gives 0 rather than throwing when a folder has the file's name.
    EXPECT_EQ(state.highest(SERVER), 0u);
}

}  // namespace
