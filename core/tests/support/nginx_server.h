// A real nginx serving a folder on a free loopback port, for end-to-end
// tests. It runs as a child of the test (tools/patch_server/nginx_serve.sh)
// and is stopped when the object goes away, or killed with the test process.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "child_process.h"
#include "temp_dir.h"

namespace corvath::testing {

class NginxServer {
public:
    explicit NginxServer(const std::filesystem::path& root);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT", no trailing "/".
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Where nginx keeps its configuration, logs and temp folders.
    const std::filesystem::path& work_dir() const { return work_.path(); }

    // A loopback TCP port that nobody listens on at the moment.
    static int free_port();
    // Whether something accepts connections on the loopback `port`.
    static bool accepts_connections(int port);

private:
    bool start_once(const std::filesystem::path& root);
    void stop();

    TempDir work_;
    std::unique_ptr<ChildProcess> nginx_;
    int port_ = 0;
};

}  // namespace corvath::testing
