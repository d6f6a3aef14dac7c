// A patch server (the fake one), a client folder, a queue and a sleeper that
// only writes pauses down: the update worker's real logic without waiting.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "corvath/core/update/worker.h"
#include "fake_server.h"
#include "temp_dir.h"

namespace corvath::core {

// Reaches the worker's steps directly.
struct WorkerProbe {
    static std::uint64_t download_one(Worker& w, const std::string& rel, const ManifestEntry& meta,
                                      const std::string& local, std::uint64_t base) {
        return w._download_one(rel, meta, local, base);
    }
};

}  // namespace corvath::core

namespace corvath::testing {

inline std::string sha256_hex(const std::string& data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out.push_back(digits[md[i] >> 4]);
        out.push_back(digits[md[i] & 15]);
    }
    return out;
}

// A record as one line of text, so sequences compare and print readably.
inline std::string show(const core::ProgressMessage& m) {
    if (m.type == "total" || m.type == "progress") return m.type + " " + std::to_string(m.bytes);
    if (m.type == "done_skips") return m.type + " " + std::to_string(m.n);
    if (m.text.empty()) return m.type;
    return m.type + " " + m.text;
}

class UpdateFixture : public ::testing::Test {
protected:
    FakeServer server;
    TempDir client;
    core::ProgressQueue q;
    std::vector<double> pauses;
    unsigned hash_threads = 2;

    core::Worker worker() {
        core::WorkerTuning t;
        t.sleeper = [this](double s) { pauses.push_back(s); };
        t.wait_timeout = 1;
        t.hash_threads = hash_threads;
        return core::Worker(server.url(), client.str(), q, t);
    }

    // Serves each file under /files/ and a manifest listing all of them.
    void publish(const std::map<std::string, std::string>& files) {
        nlohmann::json m;
        for (const auto& [key, data] : files) {
            m["files"][key] = {{"sha256", sha256_hex(data)}, {"size", data.size()}};
            server.set("/files/" + key, Reply::ok(data));
        }
        set_manifest(m.dump());
    }

    void set_manifest(const std::string& body) { server.set("/manifest.json", Reply::ok(body)); }

    std::vector<std::string> drain() {
        std::vector<std::string> out;
        while (auto m = q.try_pop()) out.push_back(show(*m));
        return out;
    }

    std::vector<std::string> run() {
        worker().run();
        return drain();
    }

    std::vector<std::string> without_progress(const std::vector<std::string>& records) {
        std::vector<std::string> out;
        for (const auto& r : records)
            if (r.rfind("progress ", 0) != 0) out.push_back(r);
        return out;
    }

    std::string manifest_url() const { return server.url() + "/manifest.json"; }
};

}  // namespace corvath::testing
