// The real workers behind the launcher's hooks. Each thread owns its own copy
// of its worker, and with it a share of the queue; the launcher keeps nothing
// of it but the one bandwidth cap all its downloads share.
#include <memory>

#include "corvath/core/base/max_rate.h"
#include "corvath/core/install/cold_install.h"
#include "corvath/core/update/worker.h"
#include "corvath/launcher/hooks.h"
#include "corvath/net/rate_limit.h"

namespace corvath::launcher {

namespace {

struct Cap {
    core::MaxRate setting;
    std::shared_ptr<net::RateLimit> limit;  // none: uncapped
};

// Read once, when the first worker starts: the environment and updater.ini
// say it, and every worker of the process shares the one limit.
const Cap& process_cap() {
    static const Cap cap = [] {
        Cap c{core::load_max_rate(), nullptr};
        if (c.setting.bytes_per_second > 0)
            c.limit = std::make_shared<net::RateLimit>(c.setting.bytes_per_second);
        return c;
    }();
    return cap;
}

// A refused setting is told on the detail line before the worker's own lines.
const Cap& cap_for(core::ProgressQueue& q) {
    const Cap& cap = process_cap();
    if (!cap.setting.problem.empty()) q.put(core::ProgressMessage::detail(cap.setting.problem));
    return cap;
}

}  // namespace

void start_update_worker(const std::string& base_url, const std::string& client_root,
                         std::shared_ptr<core::ProgressQueue> q) {
    // Read beside the base URL's own updater.ini, which start-up has read
    // already: a small file, in the cache by now.
    core::WorkerTuning tuning;
    tuning.mirrors = core::load_mirrors();
    tuning.rate_limit = cap_for(*q).limit;
    core::Worker(base_url, client_root, std::move(q), std::move(tuning)).start();
}

void start_cold_install_worker(const std::string& zip_url, const std::string& dest_root,
                               std::shared_ptr<core::ProgressQueue> q) {
    core::InstallTuning tuning;
    tuning.rate_limit = cap_for(*q).limit;
    core::ColdInstallWorker(zip_url, dest_root, std::move(q), std::move(tuning)).start();
}

}  // namespace corvath::launcher
