// A full disk while patching and while installing, on a small tmpfs mounted
// for the test (root only; skipped otherwise): the run ends in an error and a
// state the next run resumes from, nothing half-written is in place, and the
// next run with room finishes without fetching again what is already here.
// A run that can tell beforehand that its files will not fit ends before it
// writes anything, with one error giving what it needs and what is free.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "corvath/core/install/cold_install.h"
#include "corvath/core/update/delta.h"
#include "corvath/core/update/worker.h"
#include "fake_server.h"
#include "temp_dir.h"
#include "zip_fixture.h"

namespace fs = std::filesystem;
using corvath::testing::FakeServer;
using corvath::testing::Reply;
using corvath::testing::TempDir;

namespace {

std::string sha256_hex(const std::string& data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out.push_back("0123456789abcdef"[md[i] >> 4]);
        out.push_back("0123456789abcdef"[md[i] & 15]);
    }
    return out;
}

class DiskFull : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
        if (!mount_with("size=" + std::to_string(LIMIT))) {
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        }
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) ::umount2(disk().c_str(), MNT_DETACH);
    }

    bool mount_with(const std::string& options, unsigned long flags = 0) {
        return ::mount("tmpfs", disk().c_str(), "tmpfs", flags, options.c_str()) == 0;
    }
    // Gives the file system room enough for everything.
    void make_room() { ASSERT_TRUE(mount_with("size=16m", MS_REMOUNT)) << std::strerror(errno); }

    fs::path disk() const { return tmp_.path(); }
    fs::path root() const { return disk() / "root"; }

    std::vector<corvath::core::ProgressMessage> drain() { return corvath::testing::drain(*q_); }
    static bool ends_in_error(const std::vector<corvath::core::ProgressMessage>& got) {
        return !got.empty() && got.back().kind == corvath::core::ProgressKind::error;
    }

    // A drive that fills only after the workers measured it (another program
    // writing meanwhile): the measurement sees room enough.
    static corvath::core::FreeSpace fills_later() {
        return [](const std::string&) { return std::optional<std::uint64_t>(1ull << 40); };
    }

    // An update run on a drive that fills after it was measured.
    static corvath::core::WorkerTuning patch_tuning() {
        corvath::core::WorkerTuning t;
        t.sleeper = [](double) {};
        t.wait_timeout = corvath::testing::ORDINARY_WAIT;
        t.hash_threads = 2;
        t.free_space = fills_later();
        return t;
    }

    static constexpr std::size_t LIMIT = 512 * 1024;
    TempDir tmp_;
    bool mounted_ = false;
    FakeServer server_;
    std::shared_ptr<corvath::core::ProgressQueue> q_ =
        std::make_shared<corvath::core::ProgressQueue>();
};

TEST_F(DiskFull, PatchRunEndsInAnErrorAndTheNextRunFetchesOnlyWhatIsMissing) {
    const std::string first = corvath::testing::bytes(300 * 1024, 1);
    const std::string second = corvath::testing::bytes(300 * 1024, 2);
    nlohmann::json m;
    for (const auto& [key, data] : {std::pair{"a.pck", &first}, std::pair{"b.pck", &second}}) {
        m["files"][key] = {{"sha256", sha256_hex(*data)}, {"size", data->size()}};
        server_.set(std::string("/files/") + key, Reply::ok(*data));
    }
    server_.set("/manifest.json", Reply::ok(m.dump()));
    fs::create_directories(root());
    const corvath::core::WorkerTuning t = patch_tuning();

    corvath::core::Worker(server_.url(), root().string(), q_, t).run();
    ASSERT_TRUE(ends_in_error(drain()));
    EXPECT_EQ(corvath::testing::read_file(root() / "a.pck"), first);
    EXPECT_FALSE(fs::exists(root() / "b.pck")) << "a half-written file is in place";
    ASSERT_TRUE(fs::exists(root() / "b.pck.part"));
    const auto kept = fs::file_size(root() / "b.pck.part");

    make_room();
    server_.clear_requests();
    corvath::core::Worker(server_.url(), root().string(), q_, t).run();
    auto got = drain();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().kind, corvath::core::ProgressKind::done);
    EXPECT_EQ(corvath::testing::read_file(root() / "b.pck"), second);
    EXPECT_TRUE(server_.requests_to("/files/a.pck").empty());
    auto asked = server_.requests_to("/files/b.pck");
    ASSERT_EQ(asked.size(), 1u);
    if (kept > 0) {
        EXPECT_EQ(asked[0].header("Range"), "bytes=" + std::to_string(kept) + "-");
    }
}

// A full disk part way through a rebuild by delta is the disk's failure, not
// the delta data's: the file is not downloaded whole after it, and the old
// copy's blocks written so far are not left to be resumed. With room, the
// next run rebuilds it.
TEST_F(DiskFull, RebuildStoppedByAFullDiskIsNotFollowedByAWholeDownload) {
    const std::string now = corvath::testing::bytes(1536 * 1024, 5);
    std::string old = now;
    old.replace(old.size() - 20000, 300, corvath::testing::bytes(300, 6));
    corvath::core::DeltaTableMaker maker;
    maker.update(now.data(), now.size());
    const std::string table = maker.finish();
    nlohmann::json m;
    m["files"]["big.pck"] = {{"sha256", sha256_hex(now)},
                             {"size", now.size()},
                             {"delta",
                              {{"sha256", sha256_hex(table)},
                               {"size", table.size()},
                               {"block", corvath::core::DELTA_BLOCK}}}};
    server_.set("/manifest.json", Reply::ok(m.dump()));
    server_.set("/files/big.pck", Reply::ok(now));
    server_.set("/delta/" + sha256_hex(now) + ".blocks", Reply::ok(table));
    make_room();
    fs::create_directories(root());
    std::ofstream(root() / "big.pck", std::ios::binary) << old;
    // Room for a third of the new file beside the old one.
    ASSERT_TRUE(mount_with("size=" + std::to_string(old.size() + 512 * 1024), MS_REMOUNT))
        << std::strerror(errno);
    const corvath::core::WorkerTuning t = patch_tuning();

    corvath::core::Worker(server_.url(), root().string(), q_, t).run();
    ASSERT_TRUE(ends_in_error(drain()));
    const auto asked = server_.requests_to("/files/big.pck");
    ASSERT_FALSE(asked.empty());
    for (const auto& r : asked) {
        const std::string range = r.header("Range").value_or("");
        EXPECT_TRUE(range.starts_with("bytes=") && !range.ends_with("-")) << "'" << range << "'";
    }
    EXPECT_FALSE(fs::exists(root() / "big.pck.part"));
    EXPECT_TRUE(corvath::testing::read_file(root() / "big.pck") == old);

    make_room();
    corvath::core::Worker(server_.url(), root().string(), q_, t).run();
    const auto got = drain();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().kind, corvath::core::ProgressKind::done);
    EXPECT_TRUE(corvath::testing::read_file(root() / "big.pck") == now);
}

struct InstallCase {
    const char* what;
    std::size_t member_size;
};

void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.what; }

class DiskFullInstall : public DiskFull, public ::testing::WithParamInterface<InstallCase> {};

// Members of random bytes, stored: the archive is about as large as the
// client. Too large for the disk, its download stops; small enough to land,
// its extraction does.
TEST_P(DiskFullInstall, EndsInAnErrorAndTheNextRunWithRoomFinishes) {
    TempDir made;
    fs::path zpath = made.path() / "client.zip";
    const std::size_t n = GetParam().member_size;
    corvath::testing::make_zip(zpath, {{"Corvath/element/elementclient.exe", "exe"},
                                       {"Corvath/element/a.pck", corvath::testing::bytes(n, 3)},
                                       {"Corvath/element/b.pck", corvath::testing::bytes(n, 4)}});
    server_.set("/client.zip", Reply::ok(corvath::testing::read_file(zpath)));
    corvath::core::InstallTuning t;
    t.sleeper = [](double) {};
    t.wait_timeout = corvath::testing::ORDINARY_WAIT;
    t.free_space = fills_later();

    corvath::core::ColdInstallWorker(server_.url() + "/client.zip", root().string(), q_, t).run();
    ASSERT_TRUE(ends_in_error(drain()));
    for (const char* name : {"a.pck", "b.pck"}) {
        fs::path p = root() / "element" / name;
        if (fs::exists(p)) {
            EXPECT_EQ(fs::file_size(p), n) << name << " is half-written";
        }
    }

    make_room();
    corvath::core::ColdInstallWorker(server_.url() + "/client.zip", root().string(), q_, t).run();
    auto got = drain();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().kind, corvath::core::ProgressKind::cold_done);
    EXPECT_EQ(corvath::testing::read_file(root() / "element" / "b.pck"),
              corvath::testing::bytes(n, 4));
    auto asked = server_.requests_to("/client.zip");
    if (fs::file_size(zpath) > LIMIT) {
        // A download stopped by the full disk goes on from where it stopped.
        ASSERT_GE(asked.size(), 2u);
        EXPECT_TRUE(asked.back().header("Range").has_value());
    } else {
        // The archive came whole and only its extraction failed: the next
        // run unpacks it again without downloading it a second time.
        EXPECT_EQ(asked.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Install, DiskFullInstall,
                         ::testing::Values(InstallCase{"while downloading", 400 * 1024},
                                           InstallCase{"while extracting", 200 * 1024}),
                         [](const auto& info) {
                             return info.index ? "Extracting" : "Downloading";
                         });

std::vector<std::string> texts_of(const std::vector<corvath::core::ProgressMessage>& got,
                                  corvath::core::ProgressKind kind) {
    std::vector<std::string> out;
    for (const auto& m : got)
        if (m.kind == kind) out.push_back(m.text);
    return out;
}

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Serves `files` and a manifest listing them.
void publish(FakeServer& server, const std::map<std::string, std::string>& files) {
    nlohmann::json m;
    for (const auto& [key, data] : files) {
        m["files"][key] = {{"sha256", sha256_hex(data)}, {"size", data.size()}};
        server.set("/files/" + key, Reply::ok(data));
    }
    server.set("/manifest.json", Reply::ok(m.dump()));
}

corvath::core::WorkerTuning measuring_tuning() {
    corvath::core::WorkerTuning t;
    t.sleeper = [](double) {};
    t.connect_timeout = t.wait_timeout = 2;
    t.hash_threads = 2;
    return t;
}

// 600 KiB to fetch onto 512 KiB: one error, nothing asked for, nothing
// written.
TEST_F(DiskFull, PatchRunThatCannotFitEndsBeforeWritingAnything) {
    publish(server_, {{"a.pck", corvath::testing::bytes(300 * 1024, 1)},
                      {"b.pck", corvath::testing::bytes(300 * 1024, 2)}});
    fs::create_directories(root());

    corvath::core::Worker(server_.url(), root().string(), q_, measuring_tuning()).run();
    auto got = drain();
    ASSERT_TRUE(ends_in_error(got));
    const auto errors = texts_of(got, corvath::core::ProgressKind::error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(holds(errors[0], "磁盘空间不足:需要 0.7 MB,可用 0.5 MB")) << errors[0];
    EXPECT_TRUE(holds(errors[0], "你仍可直接进入游戏")) << errors[0];
    EXPECT_TRUE(texts_of(got, corvath::core::ProgressKind::total).empty());
    EXPECT_TRUE(server_.requests_to("/files/a.pck").empty());
    EXPECT_TRUE(server_.requests_to("/files/b.pck").empty());
    EXPECT_TRUE(fs::is_empty(root()));
}

// What a partial file already holds is not needed again: 100 KiB more of a
// 400 KiB file fit where the whole file would not.
TEST_F(DiskFull, PartialFilesCountAsFetchedAlready) {
    const std::string data = corvath::testing::bytes(400 * 1024, 4);
    publish(server_, {{"big.pck", data}});
    fs::create_directories(root());
    std::ofstream(root() / "big.pck.part", std::ios::binary) << data.substr(0, 300 * 1024);

    corvath::core::Worker(server_.url(), root().string(), q_, measuring_tuning()).run();
    const auto got = drain();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().kind, corvath::core::ProgressKind::done);
    EXPECT_TRUE(corvath::testing::read_file(root() / "big.pck") == data);
}

// An archive larger than the disk: one error naming both sizes, after the
// first answer and before any byte of it is written; no retries.
TEST_F(DiskFull, InstallOfAnArchiveThatCannotFitEndsBeforeWritingIt) {
    TempDir made;
    fs::path zpath = made.path() / "client.zip";
    corvath::testing::make_zip(zpath,
                               {{"Corvath/element/elementclient.exe", "exe"},
                                {"Corvath/element/a.pck", corvath::testing::bytes(600 * 1024, 3)}});
    server_.set("/client.zip", Reply::ok(corvath::testing::read_file(zpath)));
    corvath::core::InstallTuning t;
    t.sleeper = [](double) { ADD_FAILURE() << "a disk too small is not retried"; };
    t.connect_timeout = t.wait_timeout = 2;

    corvath::core::ColdInstallWorker(server_.url() + "/client.zip", root().string(), q_, t).run();
    const auto got = drain();
    ASSERT_TRUE(ends_in_error(got));
    const auto errors = texts_of(got, corvath::core::ProgressKind::error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(holds(errors[0], "磁盘空间不足:需要 1.3 MB,可用 0.5 MB")) << errors[0];
    EXPECT_EQ(server_.requests_to("/client.zip").size(), 1u);
    EXPECT_TRUE(fs::is_empty(root()));
}

// An archive that packs well: it fits, its contents do not. Measured from
// its central directory once it is here, before anything is unpacked; with
// room made, the archive kept is unpacked without a second download.
TEST_F(DiskFull, InstallWhoseContentsCannotFitKeepsTheArchiveAndUnpacksNothing) {
    TempDir made;
    fs::path zpath = made.path() / "client.zip";
    corvath::testing::make_zip(zpath, {{"Corvath/element/elementclient.exe", "exe"},
                                       {"Corvath/element/a.pck", std::string(700 * 1024, 'a'),
                                        false, false, /*deflate=*/true}});
    ASSERT_LT(fs::file_size(zpath), 64u * 1024);
    server_.set("/client.zip", Reply::ok(corvath::testing::read_file(zpath)));
    corvath::core::InstallTuning t;
    t.sleeper = [](double) { ADD_FAILURE() << "a disk too small is not retried"; };
    t.connect_timeout = t.wait_timeout = 2;

    corvath::core::ColdInstallWorker(server_.url() + "/client.zip", root().string(), q_, t).run();
    auto got = drain();
    ASSERT_TRUE(ends_in_error(got));
    const auto errors = texts_of(got, corvath::core::ProgressKind::error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(holds(errors[0], "磁盘空间不足:需要 0.8 MB,可用 0.5 MB")) << errors[0];
    EXPECT_TRUE(fs::exists(root() / corvath::core::CLIENT_ZIP_NAME));
    EXPECT_FALSE(fs::exists(root() / "element"));

    make_room();
    corvath::core::ColdInstallWorker(server_.url() + "/client.zip", root().string(), q_, t).run();
    got = drain();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().kind, corvath::core::ProgressKind::cold_done);
    EXPECT_TRUE(corvath::testing::read_file(root() / "element" / "a.pck") ==
                std::string(700 * 1024, 'a'));
    EXPECT_EQ(server_.requests_to("/client.zip").size(), 1u);
}

}  // namespace
