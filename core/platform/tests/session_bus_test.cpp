// Whether the session bus answers: named buses that answer, are mute or are
// missing, the user's bus socket in XDG_RUNTIME_DIR, and addresses of kinds
// that cannot be tried. Where none answers, the variable the D-Bus library
// reads is pointed where nothing listens.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "corvath/platform/environment.h"
#include "corvath/platform/session_bus.h"
#include "env_guard.h"
#include "temp_dir.h"

namespace corvath::platform {
namespace {

using namespace std::chrono_literals;
using corvath::testing::TempDir;
using testing::EnvGuard;

// A listening Unix socket. One that answers replies to the first thing a
// client says as a bus does; a mute one never accepts.
class FakeBus {
public:
    FakeBus(const std::string& name, bool abstract, bool answering) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path + (abstract ? 1 : 0), name.data(), name.size());
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), length), 0) << name;
        EXPECT_EQ(::listen(fd_, 4), 0);
        if (answering) server_ = std::thread([this] { serve(); });
    }
    ~FakeBus() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        if (server_.joinable()) server_.join();
    }

private:
    // Until the socket is shut down.
    void serve() {
        for (int client; (client = ::accept(fd_, nullptr, nullptr)) >= 0; ::close(client)) {
            char buf[256];
            if (::recv(client, buf, sizeof buf, 0) <= 0) continue;
            const char ok[] = "OK 0123456789abcdef0123456789abcdef\r\n";
            [[maybe_unused]] const auto sent = ::send(client, ok, sizeof ok - 1, MSG_NOSIGNAL);
        }
    }

    int fd_ = -1;
    std::thread server_;
};

enum class Bus { none, answering, mute };

struct Case {
    const char* name;
    Bus named;          // the socket the address names, if any
    Bus runtime;        // the socket "bus" in XDG_RUNTIME_DIR, if any
    std::string shape;  // the address; "{}" stands for the named socket's path
    bool abstract;      // the named socket is a Linux abstract one
    bool answers;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SessionBus : public ::testing::TestWithParam<Case> {};

TEST_P(SessionBus, AnswersOnlyWhereABusTalksAndShunsTheRest) {
    const Case& c = GetParam();
    const TempDir dir(TempDir::Name::like_a_client);
    const std::string named = corvath::testing::to_utf8(dir.path() / "named bus");
    const std::string runtime = corvath::testing::to_utf8(dir.path() / "runtime");
    std::filesystem::create_directory(dir.path() / "runtime");
    const std::string abstract_name = "corvath-test-bus-" + std::to_string(::getpid());

    std::optional<FakeBus> named_bus, runtime_bus;
    if (c.named != Bus::none)
        named_bus.emplace(c.abstract ? abstract_name : named, c.abstract,
                          c.named == Bus::answering);
    if (c.runtime != Bus::none)
        runtime_bus.emplace(runtime + "/bus", false, c.runtime == Bus::answering);

    std::optional<std::string> address;
    if (!c.shape.empty()) {
        address = c.shape;
        const std::size_t at = address->find("{}");
        // The space of the folder's name travels escaped, as D-Bus writes it.
        std::string escaped = c.abstract ? abstract_name : named;
        for (std::size_t sp; (sp = escaped.find(' ')) != std::string::npos;)
            escaped.replace(sp, 1, "%20");
        if (at != std::string::npos) address->replace(at, 2, escaped);
    }
    const EnvGuard bus_address("DBUS_SESSION_BUS_ADDRESS", address);
    const EnvGuard runtime_dir("XDG_RUNTIME_DIR", runtime);

    EXPECT_EQ(session_bus_answers(300ms), c.answers);
    EXPECT_EQ(shun_silent_session_bus(300ms), !c.answers);
    EXPECT_EQ(env_utf8("DBUS_SESSION_BUS_ADDRESS"),
              c.answers ? address : std::optional<std::string>(NO_SESSION_BUS));
    // The address named instead is one where nothing answers, at once.
    if (!c.answers) {
        EXPECT_FALSE(session_bus_answers(0ms));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionBus,
    ::testing::Values(
        Case{"nothing_named", Bus::none, Bus::none, "", false, false},
        Case{"named_and_answering", Bus::answering, Bus::none, "unix:path={}", false, true},
        Case{"named_among_keys", Bus::answering, Bus::none, "unix:guid=0a1b,path={}", false, true},
        Case{"named_and_mute", Bus::mute, Bus::none, "unix:path={}", false, false},
        Case{"named_and_missing", Bus::none, Bus::none, "unix:path={}", false, false},
        Case{"named_badly_escaped", Bus::answering, Bus::none, "unix:path={}%2", false, false},
        Case{"second_entry_answers", Bus::answering, Bus::none,
             "unix:path=/dev/null/gone;unix:path={}", false, true},
        Case{"abstract_and_answering", Bus::answering, Bus::none, "unix:abstract={}", true, true},
        Case{"server_only_entry", Bus::none, Bus::none, "unix:tmpdir=/tmp", false, false},
        Case{"other_kind_on_trust", Bus::none, Bus::none, "tcp:host=127.0.0.1,port=1", false, true},
        Case{"runtime_socket_answering", Bus::none, Bus::answering, "", false, true},
        Case{"runtime_socket_mute", Bus::none, Bus::mute, "", false, false},
        // A named bus is the only one looked at, as the D-Bus library does.
        Case{"named_missing_runtime_answering", Bus::none, Bus::answering, "unix:path={}", false,
             false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvath::platform

#endif  // !_WIN32
