// Hashes the files of the check pass on a few threads while the caller takes
// the results strictly in list order, so the records stay in manifest order
// and appear as the check advances.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvath::core::detail {

struct HashJob {
    std::string path;      // empty: nothing to hash, never matches
    std::string expected;  // the digest the file must have
};

class OrderedHasher {
public:
    // With fewer than two threads every file is hashed by the caller itself.
    OrderedHasher(std::vector<HashJob> jobs, unsigned threads);
    ~OrderedHasher();
    OrderedHasher(const OrderedHasher&) = delete;
    OrderedHasher& operator=(const OrderedHasher&) = delete;

    // True when job i's file exists, can be read and has the expected digest.
    // Blocks until that job is done.
    bool matches(std::size_t i);
    // The digest job i's file had, empty when it could not be read; known
    // once matches(i) has returned.
    const std::string& digest(std::size_t i) const { return digests_[i]; }

    // One per core, and never more threads than jobs.
    static unsigned default_threads(std::size_t jobs);

private:
    static std::string compute(const HashJob& job);
    void work();

    std::vector<HashJob> jobs_;
    std::vector<signed char> results_;  // -1 pending, 0 differs, 1 matches
    std::vector<std::string> digests_;
    std::size_t next_ = 0;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::jthread> threads_;
};

}  // namespace corvath::core::detail
