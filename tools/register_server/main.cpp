// corvath-register-server: the demo web site's registration interface over
// HTTPS on a loopback port, with its accounts in SQLite.
//
//   corvath-register-server --port PORT --cert CERT.pem --key KEY.pem --db ACCOUNTS.db
//                           [--max-requests N] [--max-total N] [--window-seconds S]
//
// Port 0 takes a free port. The listening address is printed once serving.
// SIGTERM or SIGINT stops it.
#include <httplib.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include "account_store.h"
#include "rate_limiter.h"
#include "register_service.h"

namespace {

using namespace corvath::register_server;

constexpr const char* USAGE =
    "usage: corvath-register-server --port PORT --cert CERT.pem --key KEY.pem --db ACCOUNTS.db\n"
    "                               [--max-requests N] [--max-total N] [--window-seconds S]\n"
    "At most --max-requests requests per address (10) and --max-total in all (100)\n"
    "within --window-seconds (60).\n";

// "--name value" pairs; nothing else is accepted.
bool parse(int argc, char** argv, std::map<std::string, std::string>& options) {
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        if (name.rfind("--", 0) != 0 || i + 1 >= argc) return false;
        options[name.substr(2)] = argv[i + 1];
    }
    for (const char* required : {"port", "cert", "key", "db"})
        if (!options.count(required)) return false;
    return true;
}

// Blocks SIGTERM and SIGINT in every thread and stops the server from one
// thread that waits for them.
std::thread stop_on_signal(httplib::Server& server) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return std::thread([&server, set] {
        int signal = 0;
        sigwait(&set, &signal);
        server.stop();
    });
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> options{
        {"max-requests", "10"}, {"max-total", "100"}, {"window-seconds", "60"}};
    if (!parse(argc, argv, options)) {
        std::cerr << USAGE;
        return 2;
    }
    try {
        AccountStore store(options["db"]);
        RateLimiter limiter(std::stoi(options["max-requests"]), std::stoi(options["max-total"]),
                            std::chrono::seconds(std::stoi(options["window-seconds"])));
        RegisterService service(store, limiter);

        httplib::SSLServer server(options["cert"].c_str(), options["key"].c_str());
        if (!server.is_valid()) {
            std::cerr << "error: cannot use the certificate " << options["cert"] << " and key "
                      << options["key"] << "\n";
            return 1;
        }
        service.mount(server);
        const int wanted = std::stoi(options["port"]);
        const int port = wanted == 0 ? server.bind_to_any_port("127.0.0.1")
                                     : (server.bind_to_port("127.0.0.1", wanted) ? wanted : -1);
        if (port <= 0) {
            std::cerr << "error: cannot listen on 127.0.0.1:" << wanted
                      << " (is another program using that port?)\n";
            return 1;
        }
        std::thread stopper = stop_on_signal(server);
        std::cout << "listening on https://127.0.0.1:" << port << REGISTER_PATH << std::endl;
        server.listen_after_bind();
        stopper.join();
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
