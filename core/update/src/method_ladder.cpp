// The ways a changed file may come, cheapest first: the published patch from
// the exact version the player holds, then the block table with the ranges
// the old copy lacks, and last (the caller's) the whole file. Each way writes
// the same partial file in order and leaves the one digest check and rename
// as a download has them; a way that cannot serve puts a "method" record
// with its reason and hands the file to the next, in the same run, without a
// message to the player or a pause.
#include "worker_steps.h"

namespace corvath::core::detail {

bool WorkerSteps::_by_cheaper_method(const std::string& rel, const ManifestEntry& meta,
                                     const std::string& local, std::uint64_t completed_base) {
    if (_apply_patch(rel, meta, local, completed_base)) return true;
    return _rebuild(rel, meta, local, completed_base);
}

}  // namespace corvath::core::detail
