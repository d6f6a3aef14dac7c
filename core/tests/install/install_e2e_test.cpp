// corvath-update --install against a real nginx on loopback: a zipped client
// wrapped in one folder, and the patch manifest of that same client.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "corvath/core/base/constants.h"
#include "corvath/core/base/hash.h"
#include "nginx_server.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using corvath::testing::NginxServer;
using corvath::testing::TempDir;

namespace {

const std::string ZIP_REL = "downloads/corvath-world-client.zip";

void shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// site/downloads/corvath-world-client.zip and site/patch/manifest.json.
void make_site(const fs::path& work) {
    fs::path tree = work / "tree";
    fs::create_directories(work / "site" / "downloads");
    shell("python3 '" MAKE_CLIENT_TREE "' '" + tree.string() + "' 40 150");
    shell("cd '" + tree.string() + "' && zip -q -r '" + (work / "site" / ZIP_REL).string() +
          "' Corvath");
    nlohmann::json files = nlohmann::json::object();
    for (const auto& e : fs::recursive_directory_iterator(tree / "Corvath")) {
        if (!e.is_regular_file()) continue;
        files[fs::relative(e.path(), tree / "Corvath").generic_string()] = {
            {"sha256", corvath::core::sha256_file(e.path().string())}, {"size", e.file_size()}};
    }
    fs::create_directories(work / "site" / "patch");
    std::ofstream(work / "site" / "patch" / "manifest.json")
        << nlohmann::json{{"files", files}}.dump();
}

pid_t spawn(const std::vector<std::string>& args, const fs::path& out) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(127);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int wait_exit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<nlohmann::json> records(const fs::path& out) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

std::uint64_t first_of(const std::vector<nlohmann::json>& lines, const std::string& type) {
    for (const auto& l : lines)
        if (l["type"] == type) return l["bytes"].get<std::uint64_t>();
    return 0;
}

TEST(InstallEndToEnd, KilledInstallResumesAndTheUpdateCheckFindsTheClientCurrent) {
    TempDir tmp;
    ASSERT_NO_FATAL_FAILURE(make_site(tmp.path()));
    const std::uint64_t zip_size = fs::file_size(tmp.path() / "site" / ZIP_REL);

    // Slow enough for the first run to be stopped half-way.
    ::setenv("NGINX_LIMIT_RATE", "8m", 1);
    NginxServer nginx(tmp.path() / "site");
    ::unsetenv("NGINX_LIMIT_RATE");

    const fs::path client = tmp.path() / "client";
    const fs::path part = client / "_corvath_client.zip.part";
    const std::vector<std::string> args{
        CORVATH_UPDATE_PATH, "--install",     "--zip-url",  nginx.url() + "/" + ZIP_REL,
        "--client",          client.string(), "--base-url", nginx.url() + "/patch"};

    pid_t first = spawn(args, tmp.path() / "first.log");
    std::error_code ec;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fs::file_size(part, ec) < zip_size / 4 || ec) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the download did not start";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(first, SIGKILL);
    wait_exit(first);
    const std::uint64_t have = fs::file_size(part);
    ASSERT_LT(have, zip_size);

    pid_t second = spawn(args, tmp.path() / "second.log");
    EXPECT_EQ(wait_exit(second), 0);
    auto lines = records(tmp.path() / "second.log");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(first_of(lines, "total"), zip_size);
    EXPECT_GT(first_of(lines, "progress"), have);  // continued, not started over
    EXPECT_NE(std::find(lines.begin(), lines.end(), nlohmann::json{{"type", "cold_done"}}),
              lines.end());
    EXPECT_EQ(lines.back(), (nlohmann::json{{"type", "done"}}));

    EXPECT_TRUE(fs::is_regular_file(client / "element" / "elementclient.exe"));
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(client / "_corvath_client.zip"));
    std::string access = corvath::testing::read_file(nginx.work_dir() / "access.log");
    EXPECT_NE(access.find("\" 206 "), std::string::npos) << access;
}

}  // namespace
