#include "easy.h"

#include <mutex>
#include <new>

#include "corvath/net/http.h"

namespace corvath::net::detail {

namespace {

// curl_global_init is not safe to race and must run before the first handle.
// There is deliberately no matching cleanup: worker threads may still be
// inside a transfer when the program ends.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw NetError("libcurl could not be initialised", false);
    });
}

}  // namespace

Easy make_easy() {
    global_init();
    Easy h(curl_easy_init());
    if (!h) throw NetError("libcurl could not create a handle", false);
    return h;
}

EasyLease::EasyLease() {
    static const auto idle_handles = std::make_shared<Shelf<Easy>>();
    shelf_ = idle_handles;
    std::optional<Easy> idle = shelf_->take();
    handle_ = idle ? std::move(*idle) : make_easy();
}

EasyLease::~EasyLease() {
    curl_easy_reset(handle_.get());
    try {
        shelf_->put(std::move(handle_));
    } catch (...) {
        // No room to keep it: the handle is cleaned up instead.
    }
}

void HeaderList::append(const std::string& line) {
    curl_slist* grown = curl_slist_append(head_, line.c_str());
    if (!grown) throw std::bad_alloc();
    head_ = grown;
}

}  // namespace corvath::net::detail
