#include <gtest/gtest.h>

#include <cstdio>

#include "corvath/platform/open_file.h"
#include "corvath/platform/terminal.h"
#include "temp_dir.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace corvath::platform {
namespace {

using namespace corvath::testing;

File write_end_of_a_pipe() {
    int fds[2];
#ifdef _WIN32
    if (_pipe(fds, 4096, _O_BINARY) != 0) return nullptr;
    _close(fds[0]);
    return File(_fdopen(fds[1], "wb"));
#else
    if (::pipe(fds) != 0) return nullptr;
    ::close(fds[0]);
    return File(::fdopen(fds[1], "w"));
#endif
}

// A progress line drawn into any of these would end up in a log or a pipe.
TEST(Terminal, FilesPipesAndTheNullDeviceAreNotTerminals) {
    const TempDir scratch(TempDir::Name::like_a_client);
    File file(open_file(scratch.path() / "log.txt", "w"));
#ifdef _WIN32
    // The C runtime's _isatty says yes to NUL, a character device.
    File null_device(std::fopen("NUL", "w"));
#else
    File null_device(std::fopen("/dev/null", "w"));
#endif
    File pipe = write_end_of_a_pipe();
    ASSERT_TRUE(file);
    ASSERT_TRUE(null_device);
    ASSERT_TRUE(pipe);
    EXPECT_FALSE(is_terminal(file.get()));
    EXPECT_FALSE(is_terminal(null_device.get()));
    EXPECT_FALSE(is_terminal(pipe.get()));
}

#ifndef _WIN32
TEST(Terminal, APseudoTerminalIsOne) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    File tty(std::fopen(::ptsname(master), "w"));
    ASSERT_TRUE(tty);
    EXPECT_TRUE(is_terminal(tty.get()));
    tty.reset();
    ::close(master);
}
#endif

}  // namespace
}  // namespace corvath::platform
