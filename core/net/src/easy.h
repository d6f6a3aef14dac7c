// RAII owners for libcurl objects: the thread's reused easy handle and the
// header lists of one transfer.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace corvath::net::detail {

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// A fresh easy handle; libcurl's global state is set up on first use.
Easy make_easy();

// The calling thread's own handle, lent to one transfer at a time. A
// thread's transfers run one after another, and reusing the handle keeps its
// receive buffer: a fresh handle allocates and faults in that buffer again
// for every patch file, which costs more kernel time than receiving a small
// file. Giving the handle back resets it to its defaults, so between
// transfers it holds no pointer into the one that ended (header lists, error
// buffer, callback data). Declare the lease after what the transfer points
// the handle at, so that it is given back first.
class ThreadEasy {
public:
    ThreadEasy();
    ~ThreadEasy();
    ThreadEasy(const ThreadEasy&) = delete;
    ThreadEasy& operator=(const ThreadEasy&) = delete;

    CURL* get() const { return handle_; }

private:
    CURL* handle_;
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
