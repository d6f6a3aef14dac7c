// Broken and hostile patch servers: lying lengths, ranges that do not fit,
// status lines nobody has seen, endless redirects and bodies, tricklers, a
// TLS peer that stops mid-handshake. Whatever the server does, the update
// run ends with exactly one terminal record after its bounded retries, writes
// nothing outside the client root and never puts a file in place that failed
// its digest.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "corvath/core/install/cold_install.h"
#include "corvath/core/sign/signature.h"
#include "loopback.h"
#include "update_fixture.h"

namespace fs = std::filesystem;

namespace {

using corvath::testing::read_file;
using corvath::testing::Reply;
using corvath::testing::sha256_hex;

const std::string PAYLOAD = "the patched game file";

std::string manifest_body(const std::string& data = PAYLOAD) {
    return nlohmann::json{
        {"files", {{"a.pck", {{"sha256", sha256_hex(data)}, {"size", data.size()}}}}}}
        .dump();
}

// A loopback TCP server that hands every connection's first request to a
// script, one connection after another, for answers no HTTP library would
// send.
class RawServer {
public:
    struct Conn {
        corvath::testing::Socket socket;
        std::string request;  // up to the blank line
        const std::atomic<bool>& stopping;

        bool send(const std::string& bytes) const {
            return corvath::testing::send_all(socket, bytes);
        }
        // False when the test ends meanwhile.
        bool sleep(double seconds) const {
            for (double t = 0; t < seconds; t += 0.01) {
                if (stopping) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return true;
        }
        bool asks_for(const std::string& path) const {
            return request.starts_with("GET " + path + " ");
        }
    };
    using Script = std::function<void(const Conn&)>;

    explicit RawServer(Script script)
        : script_(std::move(script)), listener_(corvath::testing::listen_on_loopback(port_)) {
        thread_ = std::thread([this] { loop(); });
    }
    ~RawServer() {
        stopping_ = true;
        thread_.join();
        corvath::testing::close_socket(listener_);
    }
    std::string url(const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
    }
    int connections() const { return connections_; }

private:
    void loop() {
        using namespace corvath::testing;
        while (!stopping_) {
            if (!readable_within(listener_, 20)) continue;
            const Socket s = accept_connection(listener_);
            if (s == NO_SOCKET) continue;
            ++connections_;
            Conn conn{s, read_request(s), stopping_};
            script_(conn);
            close_socket(s);
        }
    }
    std::string read_request(corvath::testing::Socket s) {
        std::string req;
        char buf[4096];
        while (req.find("\r\n\r\n") == std::string::npos && !stopping_) {
            if (!corvath::testing::readable_within(s, 20)) continue;
            const long n = corvath::testing::receive(s, buf, sizeof buf);
            if (n <= 0) break;
            req.append(buf, static_cast<std::size_t>(n));
        }
        return req;
    }

    Script script_;
    int port_ = 0;
    corvath::testing::Socket listener_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

std::string answer(const std::string& status_line, const std::string& headers,
                   const std::string& body) {
    return status_line + "\r\n" + headers + "Connection: close\r\n\r\n" + body;
}

std::string ok(const std::string& body) {
    return answer("HTTP/1.1 200 OK", "Content-Length: " + std::to_string(body.size()) + "\r\n",
                  body);
}

// The manifest as it should be, and the patch file as the case sends it.
RawServer::Script serving(std::function<void(const RawServer::Conn&)> file) {
    return [file](const RawServer::Conn& c) {
        if (c.asks_for("/manifest.json"))
            c.send(ok(manifest_body()));
        else
            file(c);
    };
}

bool is_terminal(const std::string& record) {
    return record == "done" || record.starts_with("done_skips") || record.starts_with("error");
}

class HostileServer : public corvath::testing::UpdateFixture {
protected:
    double connect_timeout = corvath::testing::ORDINARY_WAIT;
    fs::path root() const { return client.path() / "root"; }

    std::vector<std::string> run_against(const std::string& base_url) {
        fs::create_directories(root());
        corvath::core::WorkerTuning t;
        t.sleeper = [this](double s) { pauses.push_back(s); };
        t.connect_timeout = connect_timeout;
        t.wait_timeout = wait_timeout;
        t.hash_threads = 2;
        corvath::core::Worker(base_url, root().string(), q, t).run();
        return drain();
    }

    // The promises every hostile run keeps; the terminal record it ended with.
    std::string check_promises(const std::vector<std::string>& got) {
        EXPECT_FALSE(got.empty());
        if (got.empty()) return {};
        EXPECT_EQ(std::count_if(got.begin(), got.end(), is_terminal), 1);
        EXPECT_TRUE(is_terminal(got.back())) << got.back();
        for (const auto& e : fs::directory_iterator(client.path()))
            EXPECT_EQ(e.path().filename(), "root") << "written beside the client root";
        fs::path placed = root() / "a.pck";
        if (fs::exists(placed)) {
            EXPECT_EQ(read_file(placed), PAYLOAD) << "a file failed its digest";
        }
        return got.back();
    }
};

struct RawCase {
    const char* what;
    std::function<void(const RawServer::Conn&)> file;
    bool completes;  // "done" with the file in place; else an error and no file
};

TEST_F(HostileServer, RawAnswersEndInOneTerminalRecord) {
    // PAYLOAD through gzip, as a server configured to compress would send it.
    const std::string gz(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x2b\xc9\x48\x55\x28\x48\x2c\x49\xce\x48\x4d"
        "\x51\x48\x4f\xcc\x4d\x55\x48\xcb\xcc\x49\x05\x00\x79\x38\xfe\xff\x15\x00\x00\x00",
        41);
    const RawCase cases[] = {
        // The connection ends short of the length: the bytes kept prove whole
        // by their digest on the next attempt.
        {"Content-Length larger than the body",
         [](const RawServer::Conn& c) {
             c.send(answer("HTTP/1.1 200 OK", "Content-Length: 1000\r\n", PAYLOAD));
         },
         true},
        {"Content-Length smaller than the body",
         [](const RawServer::Conn& c) {
             c.send(answer("HTTP/1.1 200 OK", "Content-Length: 5\r\n", PAYLOAD));
         },
         false},
        {"206 with a range that does not fit the request",
         [](const RawServer::Conn& c) {
             c.send(answer("HTTP/1.1 206 Partial Content",
                           "Content-Range: bytes 2-20/21\r\nContent-Length: 19\r\n",
                           PAYLOAD.substr(2)));
         },
         false},
        {"gzip despite Accept-Encoding: identity",
         [gz](const RawServer::Conn& c) {
             c.send(answer(
                 "HTTP/1.1 200 OK",
                 "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(gz.size()) + "\r\n",
                 gz));
         },
         false},
        {"status 299",
         [](const RawServer::Conn& c) {
             c.send(answer("HTTP/1.1 299 Odd", "Content-Length: 21\r\n", PAYLOAD));
         },
         true},
        {"status 999",
         [](const RawServer::Conn& c) {
             c.send(answer("HTTP/1.1 999 What", "Content-Length: 21\r\n", PAYLOAD));
         },
         false},
        {"status 2000",
         [](const RawServer::Conn& c) {
             c.send(answer("HTTP/1.1 2000 Big", "Content-Length: 21\r\n", PAYLOAD));
         },
         false},
        {"no status line at all", [](const RawServer::Conn& c) { c.send("HELLO THERE\r\n\r\n"); },
         false},
        {"an informational answer before the real one",
         [](const RawServer::Conn& c) {
             c.send("HTTP/1.1 103 Early Hints\r\nLink: </x>\r\n\r\n" + ok(PAYLOAD));
         },
         true},
        {"a body without end beyond the file's size",
         [](const RawServer::Conn& c) {
             c.send(answer("HTTP/1.1 200 OK", "", ""));
             std::string piece(64 * 1024, 'x');
             while (c.send(piece)) {
             }
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root());
        pauses.clear();
        client.write("root/a.pck.part", PAYLOAD.substr(0, 4));
        RawServer server(serving(c.file));
        std::string last = check_promises(run_against(server.url()));
        if (c.completes) {
            EXPECT_EQ(last, "done");
            EXPECT_EQ(read_file(root() / "a.pck"), PAYLOAD);
        } else {
            EXPECT_TRUE(last.starts_with("error ")) << last;
            EXPECT_FALSE(fs::exists(root() / "a.pck"));
            EXPECT_LE(server.connections(), 1 + 2 * corvath::core::RETRIES);
        }
    }
}

// The same answers for the client archive: the install ends in one terminal
// record too, and leaves nothing but its own files in the client root.
TEST_F(HostileServer, InstallRunsEndInOneTerminalRecord) {
    const std::vector<std::pair<const char*, RawServer::Script>> cases = {
        {"Content-Length larger than the body",
         [](const RawServer::Conn& c) {
             c.send(answer("HTTP/1.1 200 OK", "Content-Length: 1000\r\n", PAYLOAD));
         }},
        {"206 with a range that does not fit the request",
         [](const RawServer::Conn& c) {
             c.send(answer("HTTP/1.1 206 Partial Content",
                           "Content-Range: bytes 2-20/21\r\nContent-Length: 19\r\n",
                           PAYLOAD.substr(2)));
         }},
        {"206 with a Content-Range that is not one",
         [](const RawServer::Conn& c) {
             c.send(answer("HTTP/1.1 206 Partial Content",
                           "Content-Range: bytes 4-20/twenty\r\nContent-Length: 17\r\n",
                           PAYLOAD.substr(4)));
         }},
        {"endless redirects",
         [](const RawServer::Conn& c) {
             c.send(answer("HTTP/1.1 302 Found", "Location: /client.zip\r\nContent-Length: 0\r\n",
                           ""));
         }},
        {"status 999",
         [](const RawServer::Conn& c) {
             c.send(answer("HTTP/1.1 999 What", "Content-Length: 21\r\n", PAYLOAD));
         }},
        {"no status line at all", [](const RawServer::Conn& c) { c.send("HELLO\r\n\r\n"); }},
    };
    for (const auto& [what, script] : cases) {
        SCOPED_TRACE(what);
        fs::remove_all(root());
        client.write("root/_corvath_client.zip.part", PAYLOAD.substr(0, 4));
        RawServer server(script);
        corvath::core::InstallTuning t;
        t.sleeper = [](double) {};
        t.wait_timeout = corvath::testing::ORDINARY_WAIT;
        corvath::core::ColdInstallWorker(server.url() + "/client.zip", root().string(), q, t).run();
        auto got = drain();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(std::count_if(got.begin(), got.end(),
                                [](const std::string& r) {
                                    return r == "cold_done" || r.starts_with("error");
                                }),
                  1);
        EXPECT_TRUE(got.back().starts_with("error ")) << got.back();
        for (const auto& e : fs::directory_iterator(client.path()))
            EXPECT_EQ(e.path().filename(), "root") << "written beside the client root";
        for (const auto& e : fs::directory_iterator(root()))
            EXPECT_TRUE(e.path().filename().string().starts_with("_corvath_client.zip"))
                << e.path();
        EXPECT_LE(server.connections(), corvath::core::ZIP_RETRIES * 11);  // 10 redirects each
    }
}

TEST_F(HostileServer, TricklingServerFinishesASmallFile) {
    const std::string small = "abc";
    RawServer server([&](const RawServer::Conn& c) {
        if (c.asks_for("/manifest.json")) {
            c.send(ok(manifest_body(small)));
            return;
        }
        c.send(answer("HTTP/1.1 200 OK", "Content-Length: 3\r\n", ""));
        for (char ch : small)
            if (!c.sleep(0.6) || !c.send(std::string(1, ch))) return;
    });
    auto got = run_against(server.url());
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "done");
    EXPECT_EQ(read_file(root() / "a.pck"), small);
}

// A byte every 0.2 s stays well inside the wait time-out of each read; only
// the bound on the whole fetch ends it. Before it, the check hung for as
// long as the server cared to trickle.
TEST_F(HostileServer, TrickledManifestOrSignatureFailsItsAttemptsAtTheWholeFetchBound) {
    corvath::testing::TempDir key_dir;
    const auto key = corvath::core::sign::SigningKey::generate(key_dir.path() / "k.pem");
    const std::string body = manifest_body();
    const std::string signature = key.sign(body) + "\n";
    auto trickle = [](const RawServer::Conn& c, const std::string& text) {
        c.send(answer("HTTP/1.1 200 OK", "Content-Length: " + std::to_string(text.size()) + "\r\n",
                      ""));
        for (char ch : text)
            if (!c.sleep(0.2) || !c.send(std::string(1, ch))) return;
    };
    for (bool trickle_signature : {false, true}) {
        SCOPED_TRACE(trickle_signature ? "signature trickled" : "manifest trickled");
        pauses.clear();
        RawServer server([&](const RawServer::Conn& c) {
            if (c.asks_for("/manifest.json"))
                trickle_signature ? (void)c.send(ok(body)) : trickle(c, body);
            else if (c.asks_for("/manifest.json.sig"))
                trickle(c, signature);
            else
                c.send(ok(PAYLOAD));
        });
        fs::create_directories(root());
        corvath::core::WorkerTuning t;
        t.sleeper = [this](double s) { pauses.push_back(s); };
        t.hash_threads = 2;
        t.manifest_deadline = 1;  // the bound under test; every wait keeps its 60 s
        if (trickle_signature) t.manifest_keys = {key.public_key()};
        corvath::core::Worker(server.url(), root().string(), q, t).run();
        const std::string last = check_promises(drain());
        EXPECT_TRUE(last.starts_with("error 无法连接更新服务器:")) << last;
        EXPECT_EQ(pauses, (std::vector<double>{2, 4, 6}));
    }
}

// The archive's signed statement, trickled the same way, fails each install
// attempt at its bound and ends in the install's error.
TEST_F(HostileServer, TrickledArchiveStatementFailsItsAttemptsAtTheWholeFetchBound) {
    corvath::testing::TempDir key_dir;
    const auto key = corvath::core::sign::SigningKey::generate(key_dir.path() / "k.pem");
    RawServer server([](const RawServer::Conn& c) {
        const std::string text(200, 'x');
        c.send(answer("HTTP/1.1 200 OK", "Content-Length: " + std::to_string(text.size()) + "\r\n",
                      ""));
        for (char ch : text)
            if (!c.sleep(0.2) || !c.send(std::string(1, ch))) return;
    });
    fs::create_directories(root());
    corvath::core::InstallTuning t;
    t.sleeper = [](double) {};
    t.manifest_keys = {key.public_key()};
    t.statement_deadline = 1;  // the bound under test; every wait keeps its 60 s
    corvath::core::ColdInstallWorker(server.url() + "/client.zip", root().string(), q, t).run();
    const auto got = drain();
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(got.back().starts_with("error 安装客户端出错:安装包签名无效")) << got.back();
    EXPECT_EQ(std::count_if(got.begin(), got.end(),
                            [](const std::string& r) {
                                return r.starts_with("status 网络中断,正在续传完整客户端");
                            }),
              corvath::core::ZIP_RETRIES - 1);
    EXPECT_TRUE(fs::is_empty(root()));
}

#ifndef _WIN32  // symbolic links need a privilege on Windows, and Wine has none
// The engine made root/new for the file; the server swaps it for a link to
// elsewhere before it answers. Nothing may be written through that link.
TEST_F(HostileServer, FolderTheEngineMadeSwappedForALinkIsNeverWrittenThrough) {
    corvath::testing::TempDir outside;
    const std::string manifest =
        nlohmann::json{
            {"files", {{"new/a.pck", {{"sha256", sha256_hex(PAYLOAD)}, {"size", PAYLOAD.size()}}}}}}
            .dump();
    RawServer server([&](const RawServer::Conn& c) {
        if (c.asks_for("/manifest.json")) {
            c.send(ok(manifest));
            return;
        }
        std::error_code ec;
        if (!fs::is_symlink(root() / "new")) {
            fs::remove_all(root() / "new", ec);
            fs::create_directory_symlink(outside.path(), root() / "new", ec);
        }
        c.send(ok(PAYLOAD));
    });
    const std::string last = check_promises(run_against(server.url()));
    EXPECT_TRUE(last.starts_with("error ")) << last;
    EXPECT_TRUE(fs::is_empty(outside.path()));
}

// A data folder the player moved to another drive, leaving a link behind,
// was there before the launcher: it is updated through the link as before.
TEST_F(HostileServer, LinkThatWasThereBeforeTheLauncherIsFollowed) {
    corvath::testing::TempDir elsewhere;
    fs::create_directories(root());
    fs::create_directory_symlink(elsewhere.path(), root() / "data");
    publish({{"data/a.pck", PAYLOAD}});
    const auto got = run_against(server.url());
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "done");
    EXPECT_EQ(read_file(elsewhere.path() / "a.pck"), PAYLOAD);
    EXPECT_TRUE(fs::is_symlink(root() / "data"));
}
#endif

TEST_F(HostileServer, TlsPeerThatStopsMidHandshakeEndsInTheUnreachableError) {
    connect_timeout = 1;  // the handshake is part of connecting
    for (bool close_at_once : {false, true}) {
        SCOPED_TRACE(close_at_once ? "closes after the client's hello" : "never answers it");
        pauses.clear();
        RawServer server([close_at_once](const RawServer::Conn& c) {
            if (!close_at_once) c.sleep(3);
        });
        auto got = check_promises(run_against(server.url("https")));
        EXPECT_TRUE(got.starts_with("error ")) << got;
        EXPECT_EQ(pauses, (std::vector<double>{2, 4, 6}));
    }
}

TEST_F(HostileServer, FakeServerMisbehaviourEndsInOneTerminalRecord) {
    // Endless redirects, a manifest of 100 MB, cuts at random places, a
    // stall past the wait time-out: each through the in-process fake.
    std::mt19937 rng(7);
    struct Case {
        const char* what;
        std::function<void()> script;
        const char* last;  // the terminal record's start
    };
    const std::string huge_pad(100u << 20, ' ');
    const Case cases[] = {
        {"endless redirects",
         [&] {
             set_manifest(manifest_body());
             server.set("/files/a.pck", Reply::redirect(302, "/files/a.pck"));
         },
         "error "},
        {"a manifest of 100 MB",
         [&] { set_manifest(R"({"files": {"a.pck": {}}, "pad": ")" + huge_pad + "\"}"); },
         "error "},
        {"cuts at random places, then the whole file",
         [&] {
             set_manifest(manifest_body());
             for (int i = 0; i < 4; ++i) {
                 Reply r = Reply::ok(PAYLOAD);
                 r.cut_after = std::uniform_int_distribution<std::size_t>(0, 20)(rng);
                 server.queue("/files/a.pck", r);
             }
             server.set("/files/a.pck", Reply::ok(PAYLOAD));
         },
         "done"},
        {"a stall past the wait time-out",
         [&] {
             set_manifest(manifest_body());
             wait_timeout = 1;
             Reply r = Reply::ok(PAYLOAD);
             r.stall_after = 5;
             r.stall_seconds = 1.6;
             server.queue("/files/a.pck", r);
             server.set("/files/a.pck", Reply::ok(PAYLOAD));
         },
         "done"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root());
        wait_timeout = corvath::testing::ORDINARY_WAIT;
        c.script();
        std::string last = check_promises(run_against(server.url()));
        EXPECT_TRUE(last.starts_with(c.last)) << last;
    }
}

}  // namespace
