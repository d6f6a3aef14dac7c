/*
 * Cuts incoming bytes into fixed-size blocks and queues them for one thread that hashes them in
 * order. The caller fills current_ without the mutex, so calls must not overlap. Methods that use
 * sha_ directly first wait until the queue is empty and the hasher idle.
 */
#include "background_sha256.h"

#include <algorithm>
#include <cstring>

namespace corvath::core::detail {

BackgroundSha256::BackgroundSha256(std::size_t block, std::size_t max_blocks)
    : block_size_(std::max<std::size_t>(block, 1)),
      max_blocks_(std::max<std::size_t>(max_blocks, 1)) {
    current_.reserve(block_size_);
    hasher_ = std::jthread([this] { hash_loop(); });
}

BackgroundSha256::~BackgroundSha256() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    // Blocks still queued are hashed before the thread ends, so the join can take a while.
    hasher_.join();
}

void BackgroundSha256::update(const char* data, std::size_t n) {
    // With 128 KiB blocks, 300 KiB fed to an empty buffer queues two blocks and leaves 44 KiB in
    // current_.
    while (n > 0) {
        const std::size_t take = std::min(n, block_size_ - current_.size());
        current_.insert(current_.end(), data, data + take);
        data += take;
        n -= take;
        if (current_.size() == block_size_) submit_current();
    }
}

void BackgroundSha256::submit_current() {
    if (current_.empty()) return;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return full_.size() < max_blocks_; });
    full_.push_back(std::move(current_));
    // Reuses a buffer the hasher has finished with, capacity included.
    if (!spare_.empty()) {
        current_ = std::move(spare_.back());
        spare_.pop_back();
    } else {
        current_ = {};
        current_.reserve(block_size_);
    }
    current_.clear();
    lock.unlock();
    changed_.notify_all();
}

void BackgroundSha256::wait_drained(std::unique_lock<std::mutex>& lock) {
    // An empty queue is not enough: the last block is popped before it is hashed, and busy_ covers
    // that gap.
    changed_.wait(lock, [this] { return full_.empty() && !busy_; });
}

void BackgroundSha256::update_from_file(const std::filesystem::path& path, std::size_t piece) {
    // Bytes fed earlier must enter the digest before the file's.
    submit_current();
    std::unique_lock lock(mutex_);
    wait_drained(lock);
    sha_.update_from_file(path, piece);
}

void BackgroundSha256::reset() {
    current_.clear();
    std::unique_lock lock(mutex_);
    wait_drained(lock);
    sha_.reset();
}

std::string BackgroundSha256::hex() {
    submit_current();
    std::unique_lock lock(mutex_);
    wait_drained(lock);
    return sha_.hex();
}

void BackgroundSha256::hash_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || !full_.empty(); });
        if (full_.empty()) return;  // stopping, nothing left
        std::vector<char> block = std::move(full_.front());
        full_.pop_front();
        busy_ = true;
        lock.unlock();
        changed_.notify_all();  // room for the receiver
        // Runs without the mutex so the receiver can keep queueing meanwhile.
        sha_.update(block.data(), block.size());
        lock.lock();
        busy_ = false;
        block.clear();
        spare_.push_back(std::move(block));
        changed_.notify_all();
    }
}

}  // namespace corvath::core::detail
