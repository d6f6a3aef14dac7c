#include "ordered_hasher.h"

#include <algorithm>

#include "corvath/core/base/hash.h"

namespace corvath::core::detail {

OrderedHasher::OrderedHasher(std::vector<HashJob> jobs, unsigned threads)
    : jobs_(std::move(jobs)), results_(jobs_.size(), -1) {
    if (threads < 2) return;
    for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { work(); });
}

OrderedHasher::~OrderedHasher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    for (auto& t : threads_) t.join();
}

unsigned OrderedHasher::default_threads(std::size_t jobs) {
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>(cores, jobs));
}

bool OrderedHasher::compute(const HashJob& job) {
    if (job.path.empty() || job.expected.empty()) return false;
    try {
        return sha256_file(job.path) == job.expected;
    } catch (const std::exception&) {
        // missing, a folder, locked or unreadable: the file is fetched again
        return false;
    }
}

void OrderedHasher::work() {
    for (;;) {
        std::size_t i;
        {
            std::lock_guard lock(mutex_);
            if (stopping_ || next_ >= jobs_.size()) return;
            i = next_++;
        }
        bool ok = compute(jobs_[i]);
        {
            std::lock_guard lock(mutex_);
            results_[i] = ok ? 1 : 0;
        }
        ready_.notify_all();
    }
}

bool OrderedHasher::matches(std::size_t i) {
    if (threads_.empty()) return compute(jobs_[i]);
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return results_[i] >= 0; });
    return results_[i] == 1;
}

}  // namespace corvath::core::detail
