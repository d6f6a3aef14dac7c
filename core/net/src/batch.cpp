// Requests run side by side on one multi handle, each on an easy handle of
// the batch's own that is reset and lent to the next request when it ends.
#include "corvath/net/batch.h"

#include <curl/curl.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "easy.h"
#include "transfer.h"

namespace corvath::net {

namespace {

struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// How long one wait for any connection may last before the stall watchdogs
// of the transfers are given a look.
constexpr int POLL_MS = 200;

}  // namespace

struct Batch::Impl {
    // One request under way: its item, the transfer made from it, a handle.
    struct Slot {
        detail::Easy easy;
        Item item;
        std::unique_ptr<detail::Transfer> transfer;
    };

    std::vector<std::unique_ptr<Slot>> slots;
    std::vector<Slot*> idle;
    std::deque<Item> waiting;
    std::unique_ptr<CURLM, MultiDeleter> multi;

    explicit Impl(std::size_t parallel) {
        for (std::size_t i = 0; i < std::max<std::size_t>(parallel, 1); ++i) {
            slots.push_back(std::make_unique<Slot>(Slot{detail::make_easy(), {}, {}}));
            idle.push_back(slots.back().get());
        }
        multi.reset(curl_multi_init());
        if (!multi) throw NetError("libcurl could not create a multi handle", false);
    }

    ~Impl() {
        for (auto& slot : slots)
            if (slot->transfer) release(*slot);
    }

    bool busy() const { return idle.size() < slots.size(); }

    // Handle off the multi handle and reset before the transfer it points
    // into goes away.
    void release(Slot& slot) {
        curl_multi_remove_handle(multi.get(), slot.easy.get());
        curl_easy_reset(slot.easy.get());
        slot.transfer.reset();
        idle.push_back(&slot);
    }

    void start_waiting() {
        while (!idle.empty() && !waiting.empty()) {
            Slot& slot = *idle.back();
            idle.pop_back();
            slot.item = std::move(waiting.front());
            waiting.pop_front();
            if (!slot.item.on_body) slot.item.on_body = [](const char*, std::size_t) {};
            try {
                slot.transfer = std::make_unique<detail::Transfer>(
                    slot.item.request, slot.item.on_head, slot.item.on_body, true);
                slot.transfer->attach(slot.easy.get());
                curl_easy_setopt(slot.easy.get(), CURLOPT_PRIVATE, &slot);
                const CURLMcode mc = curl_multi_add_handle(multi.get(), slot.easy.get());
                if (mc != CURLM_OK) throw NetError(curl_multi_strerror(mc), false);
            } catch (...) {
                end(slot, {}, std::current_exception());
            }
        }
    }

    void finish(CURL* handle, CURLcode rc) {
        Slot* slot = nullptr;
        curl_easy_getinfo(handle, CURLINFO_PRIVATE, &slot);
        Response response;
        std::exception_ptr failure;
        try {
            response = slot->transfer->finish(rc);
        } catch (...) {
            response = slot->transfer->head();
            failure = std::current_exception();
        }
        end(*slot, response, failure);
    }

    void end(Slot& slot, const Response& response, std::exception_ptr failure) {
        const DoneHandler on_done = std::move(slot.item.on_done);
        // The transfer points into the item: it goes first.
        if (slot.transfer)
            release(slot);
        else
            idle.push_back(&slot);
        slot.item = {};
        if (on_done) on_done(response, failure);
    }

    // Moves every transfer along; true when at least one ended.
    bool step() {
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi.get(), &running);
        if (mc != CURLM_OK) throw NetError(curl_multi_strerror(mc), false);
        bool ended = false;
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            finish(msg->easy_handle, msg->data.result);
            ended = true;
        }
        return ended;
    }
};

Batch::Batch(std::size_t parallel) : impl_(std::make_unique<Impl>(parallel)) {}

Batch::~Batch() = default;

void Batch::add(Item item) { impl_->waiting.push_back(std::move(item)); }

void Batch::run() {
    for (;;) {
        impl_->start_waiting();
        if (!impl_->busy()) return;
        if (impl_->step()) continue;
        const CURLMcode mc = curl_multi_poll(impl_->multi.get(), nullptr, 0, POLL_MS, nullptr);
        if (mc != CURLM_OK) throw NetError(curl_multi_strerror(mc), false);
    }
}

}  // namespace corvath::net
