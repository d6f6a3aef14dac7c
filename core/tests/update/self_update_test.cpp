// The update replaces the very program that runs it. The test executable
// makes itself the target: a copy of it in a client folder runs the worker
// as its own child, with itself listed in the manifest and a new build (its
// own bytes and a trailer) published. Windows refuses to rename over a
// running executable, so this is the case the Windows stage proves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corvath/core/base/hash.h"
#include "corvath/core/base/utf8_path.h"
#include "corvath/platform/environment.h"
#include "corvath/platform/exe_dir.h"
#include "run.h"
#include "update_fixture.h"

namespace {

namespace fs = std::filesystem;
using corvath::core::path_utf8;
using corvath::core::utf8_path;
using corvath::testing::Ran;
using corvath::testing::read_file;

constexpr const char* URL_VARIABLE = "CORVATH_TEST_PATCH_URL";
constexpr const char* RECORDS_VARIABLE = "CORVATH_TEST_RECORDS";

// The child's side: one update of the folder this executable runs from,
// its records written one a line for the parent to read.
TEST(SelfUpdateChild, DISABLED_UpdatesItsOwnFolder) {
    const auto url = corvath::platform::env_utf8(URL_VARIABLE);
    const auto records = corvath::platform::env_utf8(RECORDS_VARIABLE);
    ASSERT_TRUE(url && records) << "run by SelfUpdate only";
    auto q = std::make_shared<corvath::core::ProgressQueue>();
    corvath::core::WorkerTuning tuning;
    tuning.sleeper = [](double) {};
    tuning.manifest_keys = {};
    tuning.hash_threads = 1;
    corvath::core::Worker(*url, corvath::platform::executable_dir(), q, tuning).run();
    std::ofstream out(utf8_path(*records), std::ios::binary);
    while (auto m = q->try_pop()) out << corvath::testing::show(*m) << "\n";
}

class SelfUpdate : public corvath::testing::UpdateFixture {
protected:
    void SetUp() override {
        const fs::path self = utf8_path(corvath::platform::executable_path());
        exe = client.path() / self.filename();
        fs::copy_file(self, exe);
        // Bytes past the end of the image change nothing in how it runs.
        const std::string old_build = read_file(exe);
        const std::string new_build = old_build + "\n-- the next build --\n";
        old_digest = corvath::testing::sha256_hex(old_build);
        new_digest = corvath::testing::sha256_hex(new_build);
        publish({{path_utf8(exe.filename()), new_build}});
    }

    // Runs the copy in the client folder once, as a program of its own.
    std::vector<std::string> run_copy() {
        const fs::path records =
            client.path().parent_path() / (client.path().filename().string() + ".records");
        const Ran ran = corvath::testing::run(
            {.args = {path_utf8(exe), "--gtest_also_run_disabled_tests",
                      "--gtest_filter=SelfUpdateChild.DISABLED_UpdatesItsOwnFolder"},
             .env = {{URL_VARIABLE, server.url()}, {RECORDS_VARIABLE, path_utf8(records)}},
             .dir = client.path()},
            std::chrono::seconds(120));
        EXPECT_TRUE(ran.ok()) << ran.out << ran.err;
        std::vector<std::string> got = corvath::testing::lines_of(read_file(records));
        fs::remove(records);
        return got;
    }

    static std::string digest(const fs::path& file) {
        return corvath::core::sha256_file(path_utf8(file));
    }
    fs::path set_aside() const { return fs::path(exe).concat(".1.corvath-old"); }

    corvath::testing::TempDir outside;  // for what the copy reports
    fs::path exe;
    // Compared by digest: the executable is tens of megabytes.
    std::string old_digest;
    std::string new_digest;
};

TEST_F(SelfUpdate, RunningExecutableIsReplacedAndItsNextRunCleansUp) {
    const std::vector<std::string> first = run_copy();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), "done");
    const std::string said = "self_replaced ";
    int replaced = 0;
    for (const std::string& r : first) {
        if (r.rfind(said, 0) != 0) continue;
        ++replaced;
        EXPECT_TRUE(fs::equivalent(utf8_path(r.substr(said.size())), exe)) << r;
    }
    EXPECT_EQ(replaced, 1) << "the records do not say the program replaced itself";
    EXPECT_EQ(digest(exe), new_digest) << "the new build is not in place";
    ASSERT_TRUE(fs::exists(set_aside()));
    EXPECT_EQ(digest(set_aside()), old_digest);

    // The next run is the new build: nothing left to fetch, and what the
    // first run set aside is gone.
    const std::vector<std::string> second = run_copy();
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.back(), "done");
    for (const std::string& r : second) EXPECT_EQ(r.rfind("self_replaced", 0), std::string::npos);
    EXPECT_FALSE(fs::exists(set_aside()));
    EXPECT_EQ(digest(exe), new_digest);
}

}  // namespace
