// The real workers behind the launcher's hooks. Each thread works on its own
// copy of its worker; the handle only keeps the launcher's side alive.
#include <memory>

#include "corvath/core/install/cold_install.h"
#include "corvath/core/update/worker.h"
#include "corvath/launcher/hooks.h"

namespace corvath::launcher {

WorkerHandle start_update_worker(const std::string& base_url, const std::string& client_root,
                                 core::ProgressQueue& q) {
    auto worker = std::make_shared<core::Worker>(base_url, client_root, q);
    worker->start();
    return worker;
}

WorkerHandle start_cold_install_worker(const std::string& zip_url, const std::string& dest_root,
                                       core::ProgressQueue& q) {
    auto worker = std::make_shared<core::ColdInstallWorker>(zip_url, dest_root, q);
    worker->start();
    return worker;
}

}  // namespace corvath::launcher
