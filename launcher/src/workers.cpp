// The real workers behind the launcher's hooks. Each thread owns its own copy
// of its worker, and with it a share of the queue; the launcher keeps nothing
// of it.
#include <memory>

#include "corvath/core/install/cold_install.h"
#include "corvath/core/update/worker.h"
#include "corvath/launcher/hooks.h"

namespace corvath::launcher {

void start_update_worker(const std::string& base_url, const std::string& client_root,
                         std::shared_ptr<core::ProgressQueue> q) {
    // Read beside the base URL's own updater.ini, which start-up has read
    // already: a small file, in the cache by now.
    core::WorkerTuning tuning;
    tuning.mirrors = core::load_mirrors();
    core::Worker(base_url, client_root, std::move(q), std::move(tuning)).start();
}

void start_cold_install_worker(const std::string& zip_url, const std::string& dest_root,
                               std::shared_ptr<core::ProgressQueue> q) {
    core::ColdInstallWorker(zip_url, dest_root, std::move(q)).start();
}

}  // namespace corvath::launcher
