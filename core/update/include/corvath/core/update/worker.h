// The update worker: fetches the patch manifest, checks every listed file of
// the client and brings the differing ones up to date, reporting through the
// progress queue only.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvath/core/base/constants.h"
#include "corvath/core/base/progress.h"
#include "corvath/core/base/sleeper.h"
#include "corvath/core/update/manifest.h"

namespace corvath::core {

// The patch server answered 403, 404 or 410: the file is absent there and not
// needed to play.
class SkipMissing : public std::runtime_error {
public:
    SkipMissing(const std::string& rel, long status);
};

// Knobs for tests and tools; the launcher uses the defaults.
struct WorkerTuning {
    Sleeper sleeper = real_sleeper();
    double connect_timeout = NET_TIMEOUT;
    // Seconds without a byte before a transfer counts as broken.
    double wait_timeout = NET_TIMEOUT;
    // Threads that hash during the check; 0 means one per core.
    unsigned hash_threads = 0;
};

class Worker {
public:
    // Nothing runs yet. `q` must outlive the worker's thread.
    Worker(std::string base_url, std::string client_root, ProgressQueue& q,
           WorkerTuning tuning = {});

    // Runs run() on a detached thread that does not keep the program alive.
    // The thread works on its own copy of the worker, so this object may go
    // away meanwhile.
    void start();
    // The whole check and update; puts exactly one terminal record.
    void run();

    void log(const std::string& t);
    void status(const std::string& t);

    const std::string& base_url() const { return base_url_; }
    const std::string& client_root() const { return client_root_; }

private:
    friend struct WorkerProbe;  // tests reach the steps directly

    struct Item;
    nlohmann::json _fetch_manifest();
    void _run();
    std::uint64_t _download_one(const std::string& rel, const ManifestEntry& meta,
                                const std::string& local, std::uint64_t completed_base);

    std::vector<Item> _check(const nlohmann::json& files, std::uint64_t& total);
    void _update(const std::vector<Item>& todo);
    bool _retry(const std::vector<const Item*>& failed, std::uint64_t& completed,
                std::vector<std::string>& skipped);
    std::uint64_t _attempt(const std::string& url, const ManifestEntry& meta,
                           const std::string& local, std::uint64_t completed_base, bool revalidate);
    bool _finish_whole_partial(const ManifestEntry& meta, const std::string& local);
    void _pause(double seconds);

    std::string base_url_;
    std::string client_root_;
    ProgressQueue* q_;
    WorkerTuning tuning_;
};

}  // namespace corvath::core
