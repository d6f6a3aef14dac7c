// The update worker: fetches the patch manifest, checks every listed file of
// the client and brings the differing ones up to date, reporting through the
// progress queue only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvath/core/base/constants.h"
#include "corvath/core/base/download_meter.h"
#include "corvath/core/base/mirror_list.h"
#include "corvath/core/base/progress.h"
#include "corvath/core/base/room.h"
#include "corvath/core/base/sleeper.h"
#include "corvath/core/sign/signature.h"
#include "corvath/settings.h"

namespace corvath::net {
class RateLimit;
}

namespace corvath::core {

namespace detail {
class WorkerSteps;
}

// Knobs for tests and tools; the launcher uses the defaults.
struct WorkerTuning {
    Sleeper sleeper = real_sleeper();
    double connect_timeout = NET_TIMEOUT;
    // Seconds without a byte before a transfer counts as broken.
    double wait_timeout = NET_TIMEOUT;
    // Seconds one whole manifest or signature fetch may take; past it the
    // fetch is a failed attempt.
    double manifest_deadline = MANIFEST_DEADLINE;
    // Threads that hash during the check; 0 means one per core.
    unsigned hash_threads = 0;
    // Keys one of which must have signed the manifest; none: no signature is
    // fetched and the manifest is trusted as it comes.
    sign::PublicKeys manifest_keys = sign::built_in_keys();
    // With keys only. The channel whose manifests are taken (empty: only
    // manifests that name none); each channel keeps its own serials.
    std::string manifest_channel = settings::MANIFEST_CHANNEL;
    // With keys only: no manifest below this serial is taken, whatever the
    // client folder remembers (a new install remembers nothing).
    std::uint64_t min_serial = settings::MANIFEST_MIN_SERIAL;
    // More patch base URLs: the manifest is fetched from them when the base
    // URL fails, and files are fetched from them too. The launcher passes
    // load_mirrors(); with keys, the signed manifest may add more.
    std::vector<std::string> mirrors = parse_mirror_list(settings::MIRRORS);
    // Seconds between looks at a transfer's speed, to move it to a mirror
    // that serves much faster.
    double mirror_window = 0.5;
    // The clock a manifest's "expires" is judged by.
    std::function<std::chrono::system_clock::time_point()> now = [] {
        return std::chrono::system_clock::now();
    };
    // Measures the client's drive before anything is downloaded.
    FreeSpace free_space = real_free_space();
    // The cap that the downloads of the run share with every other transfer
    // given the same one; none: as fast as the line goes.
    std::shared_ptr<net::RateLimit> rate_limit;
    // The clock the downloads' rate and time left are measured by.
    DownloadMeter::Now meter_clock = DownloadMeter::Clock::now;
};

class Worker {
public:
    // Nothing runs yet. The worker keeps its share of `q` for as long as it,
    // or a thread it started, may put records.
    Worker(std::string base_url, std::string client_root, std::shared_ptr<ProgressQueue> q,
           WorkerTuning tuning = {});
    ~Worker();
    Worker(Worker&&) noexcept;
    Worker& operator=(Worker&&) noexcept;

    // Runs run() on a detached thread that does not keep the program alive.
    // The thread owns a copy of the worker, its share of the queue included,
    // so this object may go away meanwhile. The handle expires when the
    // thread has finished; it keeps nothing alive.
    std::weak_ptr<const void> start();
    // The whole check and update; puts exactly one terminal record.
    void run();

private:
    std::unique_ptr<detail::WorkerSteps> steps_;
};

}  // namespace corvath::core
