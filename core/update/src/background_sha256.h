// SHA-256 of a download, computed on a helper thread: the receiving thread
// hands over copies of the bytes and goes straight back to the socket, so
// hashing overlaps with receiving and writing instead of adding to them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvath/core/base/sha256_stream.h"

namespace corvath::core::detail {

class BackgroundSha256 {
public:
    // At most `max_blocks` blocks of `block` bytes wait for the hasher; a
    // receiver that gets further ahead waits, so memory stays bounded.
    explicit BackgroundSha256(std::size_t block = 128 * 1024, std::size_t max_blocks = 32);
    ~BackgroundSha256();
    BackgroundSha256(const BackgroundSha256&) = delete;
    BackgroundSha256& operator=(const BackgroundSha256&) = delete;

    void update(const char* data, std::size_t n);
    // Feeds a file that is already on disk (a resumed partial file).
    void update_from_file(const std::filesystem::path& path, std::size_t piece);
    // Starts over with nothing fed.
    void reset();
    // Digest of everything fed so far; waits for the hasher to catch up.
    std::string hex();

private:
    void submit_current();
    void wait_drained(std::unique_lock<std::mutex>& lock);
    void hash_loop();

    const std::size_t block_size_;
    const std::size_t max_blocks_;
    Sha256Stream sha_;  // the hasher's while it runs; the caller's once drained
    std::vector<char> current_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<char>> full_;
    std::vector<std::vector<char>> spare_;
    bool busy_ = false;
    bool stop_ = false;
    std::jthread hasher_;
};

}  // namespace corvath::core::detail
