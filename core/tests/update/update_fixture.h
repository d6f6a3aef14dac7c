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
#include "worker_steps.h"

namespace corvath::core {

// Reaches the worker's steps directly.
struct WorkerProbe {
    // One file's download, ended as a run ends: the folder it went into synced.
    static std::uint64_t download_one(detail::WorkerSteps& w, const std::string& rel,
                                      const ManifestEntry& meta, const std::string& local,
                                      std::uint64_t base) {
        const std::uint64_t size = w._download_one(rel, meta, local, base);
        w.renamed_.sync();
        return size;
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
    using Kind = core::ProgressKind;
    const std::string kind(core::kind_name(m.kind));
    if (m.kind == Kind::total || m.kind == Kind::progress)
        return kind + " " + std::to_string(m.bytes);
    if (m.kind == Kind::done_skips) return kind + " " + std::to_string(m.n);
    if (m.text.empty()) return kind;
    return kind + " " + m.text;
}

class UpdateFixture : public ::testing::Test {
protected:
    FakeServer server;
    TempDir client;
    std::shared_ptr<core::ProgressQueue> q = std::make_shared<core::ProgressQueue>();
    std::vector<double> pauses;
    unsigned hash_threads = 2;
    double wait_timeout = ORDINARY_WAIT;
    core::FreeSpace free_space;  // the real drive's when empty

    core::WorkerTuning tuning() {
        core::WorkerTuning t;
        t.sleeper = [this](double s) { pauses.push_back(s); };
        t.wait_timeout = wait_timeout;
        t.hash_threads = hash_threads;
        if (free_space) t.free_space = free_space;
        // Stopped: however slow the machine, no "rate" record comes between
        // the records the tests compare.
        t.meter_clock = [] { return core::DownloadMeter::Clock::time_point{}; };
        return t;
    }
    core::Worker worker() { return core::Worker(server.url(), client.str(), q, tuning()); }
    // The same worker's steps, for the tests that call one directly.
    core::detail::WorkerSteps steps() {
        return core::detail::WorkerSteps(server.url(), client.str(), q, tuning());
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
        while (auto m = q->try_pop()) out.push_back(show(*m));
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
