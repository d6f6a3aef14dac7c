#include "nginx_server.h"

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace corvath::testing {

NginxServer::NginxServer(const std::filesystem::path& root) {
    // Another process may take the port between the probe and nginx's bind.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (start_once(root)) return;
    throw std::runtime_error("nginx did not start; see " + (work_.path() / "error.log").string());
}

NginxServer::~NginxServer() { stop(); }

bool NginxServer::start_once(const std::filesystem::path& root) {
    port_ = free_port();
    // A child of the test: it dies with the test process, so a crashed test
    // leaves no server.
    nginx_ = std::make_unique<ChildProcess>(
        Command{.args = {"/bin/sh", NGINX_SERVE_SCRIPT, root.string(), work_.str(),
                         std::to_string(port_)}});
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (accepts_connections(port_)) return true;
        if (nginx_->poll()) {
            nginx_.reset();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    return false;
}

void NginxServer::stop() {
    if (!nginx_) return;
    nginx_->terminate();
    for (int i = 0; i < 250 && !nginx_->poll(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    nginx_.reset();  // killed when it has not ended by now
}

}  // namespace corvath::testing
