/*
 * Starts a copy of the probe program and compares what it reports about itself with what the
 * starter meant to give it. Data goes in through handle.txt and comes back through report.txt,
 * both in the probe's working folder, so the input has to be written before the start. A start
 * that fails must return an error text instead.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "corvath/platform/exe_dir.h"
#include "corvath/platform/process.h"
#include "temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace corvath::platform {
namespace {

namespace fs = std::filesystem;
using namespace corvath::testing;

// An inheritable handle (descriptor) on a file, for the time of one test.
class InheritableHandle {
public:
    explicit InheritableHandle(const fs::path& file) {
#ifdef _WIN32
        SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
        handle_ = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Decimal text, the form in which the probe parses the number again.
        value_ = std::to_string(reinterpret_cast<std::uintptr_t>(handle_));
#else
        // No O_CLOEXEC; a high number the child's own start-up never takes.
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // F_DUPFD picks the lowest free number from 100 up and leaves close-on-exec off, so only
        // the starter can keep the child from getting it.
        fd_ = fcntl(fd, F_DUPFD, 100);
        close(fd);
        value_ = std::to_string(fd_);
#endif
    }
    ~InheritableHandle() {
#ifdef _WIN32
        CloseHandle(handle_);
#else
        close(fd_);
#endif
    }
    // A copy would close the same handle a second time.
    InheritableHandle(const InheritableHandle&) = delete;
    InheritableHandle& operator=(const InheritableHandle&) = delete;
    const std::string& value() const { return value_; }

private:
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
    std::string value_;
};

// The probe runs on its own; its report appears by rename when it is done.
std::string wait_for_report(const fs::path& folder) {
    const fs::path report = folder / "report.txt";
    // Waits at most about 600 × 50 ms = 30 seconds.
    for (int i = 0; i < 600 && !fs::exists(report); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return read_file(report);
}

TEST(StartProcess, RunsInItsFolderWithSpacesAndChineseAndInheritsNoHandle) {
    const TempDir scratch(TempDir::Name::like_a_client);
    const fs::path folder = scratch.path() / u8("游戏 客户端") / "element";
    fs::create_directories(folder);
    const fs::path exe = folder / u8("elementclient.exe");
    // Copied into the folder so that the probe's executable folder and working folder are the same
    // path.
    fs::copy_file(u8(executable_dir()) / PROBE_NAME, exe);
    fs::permissions(exe, fs::perms::owner_exec, fs::perm_options::add);

    // Has to be open during the start; otherwise "not inherited" would prove nothing.
    InheritableHandle open_file(scratch.path() / "held.dat");
    write_file(folder / "handle.txt", open_file.value());

    // Started from another working folder, so the report proves the folder was set.
    ASSERT_NE(fs::current_path(), folder);
    const auto error = start_process(to_utf8(exe), to_utf8(folder));
    ASSERT_FALSE(error.has_value()) << *error;

    // The child may see its folder with links resolved, so the expected path is resolved too.
    const std::string expected_folder = to_utf8(fs::canonical(folder));
    // Three lines: working folder, executable folder, fate of the handle.
    EXPECT_EQ(wait_for_report(folder),
              expected_folder + "\n" + expected_folder + "\nnot inherited\n");
}

TEST(StartProcess, ReportsAProgramThatCannotStart) {
    const TempDir scratch(TempDir::Name::like_a_client);
    const auto error =
        start_process(to_utf8(scratch.path() / u8("没有.exe")), to_utf8(scratch.path()));
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->empty());
}

}  // namespace
}  // namespace corvath::platform
