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

const std::string SERVER = "http://patch.example:8080/corvath";

class SerialStateFile : public ::testing::Test {
protected:
    TempDir dir;
    fs::path file = dir.path() / SERIAL_STATE_NAME;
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
    EXPECT_EQ(state.highest(SERVER + "/"), 0u);  // another URL, another server
    EXPECT_EQ(state.highest("http://patch.example:8080"), 0u);
}

TEST_F(SerialStateFile, FailedWriteLeavesNoPartialFileAndThrows) {
    dir.write(std::string(SERIAL_STATE_NAME) + "/in-the-way", "x");
    EXPECT_ANY_THROW(state.record(SERVER, 1));
    EXPECT_EQ(read_file(file / "in-the-way"), "x");
    EXPECT_FALSE(fs::exists(dir.path() / (std::string(SERIAL_STATE_NAME) + ".part")));
    EXPECT_EQ(state.highest(SERVER), 0u);
}

}  // namespace
