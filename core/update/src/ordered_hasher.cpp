/*
 * Workers claim job indexes from a shared counter under the mutex, hash without holding it, then
 * store verdict and digest under it and wake the caller waiting in matches(). With no workers,
 * matches() hashes in the calling thread. Since digest() takes no lock, it may be read for a job
 * only after matches() has returned for it.
 */
#include "ordered_hasher.h"

#include <algorithm>

#include "corvath/core/base/hash.h"

namespace corvath::core::detail {

OrderedHasher::OrderedHasher(std::vector<HashJob> jobs, unsigned threads)
    : jobs_(std::move(jobs)), results_(jobs_.size(), -1), digests_(jobs_.size()) {
    if (threads < 2) return;
    for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { work(); });
}

// Each worker finishes the file it is hashing, then sees the flag and claims no other.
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

std::string OrderedHasher::compute(const HashJob& job) {
    if (job.path.empty() || job.expected.empty()) return {};
    try {
        return sha256_file(job.path);
    } catch (const std::exception&) {
        // missing, a folder, locked or unreadable: the file is fetched again
        return {};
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
        std::string digest = compute(jobs_[i]);
        {
            std::lock_guard lock(mutex_);
            // A failed read leaves an empty digest and still gets a verdict, 0, so the wait in
            // matches() ends.
            results_[i] = !digest.empty() && digest == jobs_[i].expected ? 1 : 0;
            digests_[i] = std::move(digest);
        }
        ready_.notify_all();
    }
}

bool OrderedHasher::matches(std::size_t i) {
    if (threads_.empty()) {
        digests_[i] = compute(jobs_[i]);
        return !digests_[i].empty() && digests_[i] == jobs_[i].expected;
    }
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return results_[i] >= 0; });
    return results_[i] == 1;
}

}  // namespace corvath::core::detail
