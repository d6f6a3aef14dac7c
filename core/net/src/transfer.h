// One HTTP exchange on a libcurl easy handle: the options every request gets,
// header parsing, body pieces and the stall watchdog. perform runs one on a
// reused handle; a Batch runs many at once on handles of its own.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "corvath/net/http.h"
#include "easy.h"

namespace corvath::net::detail {

class Transfer {
public:
    // `keep_alive`: the connection may stay open for the next request on the
    // same handle or multi handle (a batch); otherwise it is closed.
    Transfer(const Request& req, const HeadHandler& on_head, const BodyHandler& on_body,
             bool keep_alive = false);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Sends and streams on a reused handle; throws like perform.
    Response run();

    // For a caller driving the handle itself: sets `h` up for this exchange.
    // The handle points into this object until it is reset.
    void attach(CURL* h);
    // The outcome once libcurl has finished with `rc`: the final answer's
    // head, or the failure that perform would throw.
    Response finish(CURLcode rc);
    // The final answer's head as far as it arrived; status 0 when none did.
    Response head() const { return head_done_ ? response_ : Response{}; }

private:
    using Clock = std::chrono::steady_clock;

    void configure(CURL* h);
    void add_headers(HeaderList& list) const;

    void on_header_line(std::string_view line);
    std::size_t on_write(const char* data, std::size_t size);
    int on_progress(curl_off_t dlnow, curl_off_t ulnow);
    void deliver_head();
    void flush();
    void touch() { last_activity_ = Clock::now(); }

    static std::size_t header_cb(char* data, std::size_t size, std::size_t n, void* self);
    static std::size_t write_cb(char* data, std::size_t size, std::size_t n, void* self);
    static int progress_cb(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow);
    static int prereq_cb(void* self, char*, char*, int, int);
    static CURLcode ssl_ctx_cb(CURL*, void* ssl_ctx, void* self);

    const Request& req_;
    const HeadHandler& on_head_;
    const BodyHandler& on_body_;
    const bool keep_alive_;
    CURL* handle_ = nullptr;
    HeaderList headers_;
    HeaderList connect_to_;
    char errbuf_[CURL_ERROR_SIZE] = {0};

    Response response_;
    bool head_done_ = false;     // the final answer's head went to on_head
    bool skip_body_ = false;     // an interim or followed answer is arriving
    std::vector<char> pending_;  // body bytes not yet handed over
    std::shared_ptr<Shelf<std::vector<char>>> buffers_;  // where pending_ goes back
    std::exception_ptr failure_;                         // thrown by a handler; ends the transfer

    bool connected_ = false;
    bool stalled_ = false;
    bool overran_ = false;
    Clock::time_point started_ = Clock::now();
    Clock::time_point last_activity_ = Clock::now();
    curl_off_t last_dl_ = 0;
    curl_off_t last_ul_ = 0;
};

}  // namespace corvath::net::detail
