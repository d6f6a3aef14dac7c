// RAII owners for libcurl objects: the reused easy handles and the header
// lists of one transfer.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvath::net::detail {

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// A fresh easy handle; libcurl's global state is set up on first use.
Easy make_easy();

// Idle objects kept between uses (a few at most) and lent to one user at a
// time, by any thread. Not a thread_local: its destructor would run at thread exit, which
// MinGW does after freeing the object's storage (a worker thread crashed in
// its last moment) and MSVC under the loader lock.
template <typename T>
class Shelf {
public:
    // An idle object, or nothing when every one is out.
    std::optional<T> take() {
        std::lock_guard lock(mutex_);
        if (idle_.empty()) return std::nullopt;
        std::optional<T> v(std::move(idle_.back()));
        idle_.pop_back();
        return v;
    }
    // Keeps `v` for the next user; past the few kept, it is let go.
    void put(T v) {
        std::lock_guard lock(mutex_);
        if (idle_.size() < KEPT) idle_.push_back(std::move(v));
    }

private:
    static constexpr std::size_t KEPT = 4;
    std::mutex mutex_;
    std::vector<T> idle_;
};

// An easy handle lent to one transfer. Reusing handles keeps their receive
// buffers: a fresh handle allocates and faults in that buffer again for
// every patch file, which costs more kernel time than receiving a small
// file. Giving the handle back resets it to its defaults, so between
// transfers it holds no pointer into the one that ended (header lists, error
// buffer, callback data). Declare the lease after what the transfer points
// the handle at, so that it is given back first.
class EasyLease {
public:
    EasyLease();
    ~EasyLease();
    EasyLease(const EasyLease&) = delete;
    EasyLease& operator=(const EasyLease&) = delete;

    CURL* get() const { return handle_.get(); }

private:
    std::shared_ptr<Shelf<Easy>> shelf_;  // kept while the handle is out
    Easy handle_;
};

class HeaderList {
public:
    HeaderList() = default;
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    ~HeaderList() { curl_slist_free_all(head_); }

    void append(const std::string& line);
    curl_slist* get() const { return head_; }

private:
    curl_slist* head_ = nullptr;
};

}  // namespace corvath::net::detail
