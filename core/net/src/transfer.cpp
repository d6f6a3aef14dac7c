// One HTTP exchange: options, header parsing, body pieces and the stall
// watchdog, on a reused libcurl handle or on a batch's.
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>

#include "corvath/net/http.h"
#include "corvath/net/rate_limit.h"
#include "corvath/platform/proxy.h"
#include "corvath/text/text.h"
#include "easy.h"
#include "transfer.h"

namespace corvath::net {

namespace {

constexpr long MAX_REDIRECTS = 10;
// libcurl's receive buffer; the body is regrouped into Request::chunk pieces.
constexpr long RECEIVE_BUFFER = 512 * 1024;

// The scheme of `url` in lower case ("https"), or empty.
std::string scheme_of(const std::string& url) {
    const auto colon = url.find("://");
    return colon == std::string::npos ? std::string() : text::lower_ascii(url.substr(0, colon));
}

// The system's roots and proxy, as a browser on the same machine would use
// them. libcurl with OpenSSL reads the roots from OpenSSL's own store, which
// on Windows is empty: there the Windows certificate store is asked instead
// (a Schannel build uses it anyway and ignores the flag). libcurl reads
// proxies only from the environment; the user's Internet Options, read by the
// platform layer, fill in when no proxy variable is set.
void use_system_trust_and_proxy(CURL* h, const std::string& url) {
#ifdef _WIN32
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    if (const auto proxy = platform::system_proxy(scheme_of(url))) {
        curl_easy_setopt(h, CURLOPT_PROXY, proxy->proxy.c_str());
        curl_easy_setopt(h, CURLOPT_NOPROXY, proxy->no_proxy.c_str());
    }
}

}  // namespace

namespace detail {

Transfer::Transfer(const Request& req, const HeadHandler& on_head, const BodyHandler& on_body,
                   bool keep_alive)
    : req_(req), on_head_(on_head), on_body_(on_body), keep_alive_(keep_alive) {
    // A fresh piece buffer for every transfer would cost a page fault per
    // page per file; idle ones are kept and lent out.
    static const auto idle_buffers = std::make_shared<Shelf<std::vector<char>>>();
    buffers_ = idle_buffers;
    if (std::optional<std::vector<char>> idle = buffers_->take()) pending_ = std::move(*idle);
    pending_.clear();
    pending_.reserve(std::max<std::size_t>(req.chunk, 1));
}

Transfer::~Transfer() {
    try {
        buffers_->put(std::move(pending_));
    } catch (...) {
        // No room to keep it: the buffer is freed instead.
    }
}

void Transfer::add_headers(HeaderList& list) const {
    // Our own defaults first; a caller's header of the same name wins.
    const std::pair<const char*, const char*> defaults[] = {
        {"accept-encoding", "Accept-Encoding: identity"},
        {"accept", "Accept:"},  // curl would add "Accept: */*"
        {"expect", "Expect:"},  // no "100-continue" round trip for POST
    };
    std::vector<std::string> given;
    for (const auto& [name, value] : req_.headers) given.push_back(text::lower_ascii(name));
    // One request per connection, unless the caller runs many in a row.
    if (!keep_alive_ && std::find(given.begin(), given.end(), "connection") == given.end())
        list.append("Connection: close");
    for (const auto& [name, line] : defaults)
        if (std::find(given.begin(), given.end(), name) == given.end()) list.append(line);
    for (const auto& [name, value] : req_.headers)
        list.append(value.empty() ? name + ";" : name + ": " + value);
}

void Transfer::configure(CURL* h) {
    const bool post = req_.method == "POST";
    if (!post && req_.method != "GET")
        throw NetError("unsupported HTTP method " + req_.method, false);
    auto ms = [](double seconds) { return static_cast<long>(seconds * 1000.0); };

    curl_easy_setopt(h, CURLOPT_URL, req_.url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::max(ms(req_.connect_timeout), 1L));
    std::size_t buffer = std::max<std::size_t>(req_.chunk, 1024);
    if (req_.rate_limit) buffer = std::min(buffer, req_.rate_limit->piece());
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE,
                     std::min<long>(RECEIVE_BUFFER, static_cast<long>(buffer)));
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // The handle is reused across transfers; nothing of one may carry over
    // into the next. A resumed TLS session would skip the certificate check
    // that this request's trusted authorities call for. Only a batch, whose
    // requests share their trust settings, keeps its connections open.
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, keep_alive_ ? 0L : 1L);
    curl_easy_setopt(h, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    use_system_trust_and_proxy(h, req_.url);

    if (req_.proxy) curl_easy_setopt(h, CURLOPT_PROXY, req_.proxy->c_str());

    const bool follow = req_.follow_redirects && !post;
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");

    if (post) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req_.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, req_.body.data());
    }
    add_headers(headers_);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_.get());

    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::header_cb);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::write_cb);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Transfer::progress_cb);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &Transfer::prereq_cb);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, this);
}

// libcurl hands over every header line of every answer, interim and
// redirected ones included; only the last answer's head counts.
void Transfer::on_header_line(std::string_view line) {
    if (head_done_) return;  // trailers
    if (line.substr(0, 5) == "HTTP/") {
        response_ = Response{};
        skip_body_ = false;
        auto sp = line.find(' ');
        std::string rest(sp == std::string_view::npos ? "" : text::trim(line.substr(sp + 1)));
        response_.status = std::strtol(rest.c_str(), nullptr, 10);
        auto sp2 = rest.find(' ');
        response_.reason = sp2 == std::string::npos ? "" : text::trim(rest.substr(sp2 + 1));
        return;
    }
    if (text::trim(line).empty()) {
        const long s = response_.status;
        const bool followed = req_.follow_redirects && req_.method != "POST" && s >= 300 &&
                              s < 400 && response_.headers.count("location");
        if ((s >= 100 && s < 200) || followed) {
            skip_body_ = true;
            return;
        }
        deliver_head();
        return;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    response_.headers[text::lower_ascii(line.substr(0, colon))] =
        text::trim(line.substr(colon + 1));
}

void Transfer::deliver_head() {
    if (head_done_) return;
    head_done_ = true;
    char* url = nullptr;
    if (curl_easy_getinfo(handle_, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
        response_.url = url;
    if (on_head_) on_head_(response_);
}

void Transfer::flush() {
    if (pending_.empty()) return;
    on_body_(pending_.data(), pending_.size());
    pending_.clear();
}

std::size_t Transfer::on_write(const char* data, std::size_t size) {
    // Under a cap, the next piece is read from the socket only once this
    // one fits: the server is slowed by the connection's own flow control.
    if (req_.rate_limit) req_.rate_limit->take(size);
    touch();
    if (skip_body_) return size;
    const std::size_t chunk = std::max<std::size_t>(req_.chunk, 1);
    try {
        deliver_head();
        if (req_.tap) req_.tap(data, size);
        std::size_t left = size;
        while (left > 0) {
            std::size_t take = std::min(left, chunk - pending_.size());
            pending_.insert(pending_.end(), data, data + take);
            data += take;
            left -= take;
            if (pending_.size() == chunk) flush();
        }
    } catch (...) {
        failure_ = std::current_exception();
        return 0;  // a count short of `size` makes libcurl stop
    }
    return size;
}

// libcurl's low-speed limit averages over a window and lets a stall pass, so
// each wait for data is timed here instead, from the moment the connection
// (and its TLS handshake) stands; the connect time-out covers what comes before.
// The bound of the whole exchange, when the request sets one, counts from the
// start of connecting.
int Transfer::on_progress(curl_off_t dlnow, curl_off_t ulnow) {
    if (req_.total_timeout > 0) {
        const std::chrono::duration<double> spent = Clock::now() - started_;
        if (spent.count() > req_.total_timeout) {
            overran_ = true;
            return 1;
        }
    }
    if (dlnow != last_dl_ || ulnow != last_ul_) {
        last_dl_ = dlnow;
        last_ul_ = ulnow;
        touch();
    }
    if (!connected_) return 0;
    std::chrono::duration<double> idle = Clock::now() - last_activity_;
    if (idle.count() > req_.wait_timeout) {
        stalled_ = true;
        return 1;
    }
    return 0;
}

std::size_t Transfer::header_cb(char* data, std::size_t size, std::size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    t->touch();
    try {
        t->on_header_line(std::string_view(data, size * n));
    } catch (...) {
        t->failure_ = std::current_exception();
        return 0;
    }
    return size * n;
}

std::size_t Transfer::write_cb(char* data, std::size_t size, std::size_t n, void* self) {
    return static_cast<Transfer*>(self)->on_write(data, size * n);
}

int Transfer::progress_cb(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    return static_cast<Transfer*>(self)->on_progress(dlnow, ulnow);
}

int Transfer::prereq_cb(void* self, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(self);
    t->connected_ = true;
    t->touch();
    return CURL_PREREQFUNC_OK;
}

// Adds the caller's extra trust anchors to the system's roots instead of
// replacing them.
CURLcode Transfer::ssl_ctx_cb(CURL*, void* ssl_ctx, void* self) {
    auto* t = static_cast<Transfer*>(self);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    if (!store || X509_STORE_load_file(store, t->req_.ca_file.c_str()) != 1)
        return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

void Transfer::attach(CURL* h) {
    handle_ = h;
    configure(handle_);

    for (const auto& entry : req_.connect_to) connect_to_.append(entry);
    if (connect_to_.get()) curl_easy_setopt(handle_, CURLOPT_CONNECT_TO, connect_to_.get());

    if (!req_.ca_file.empty()) {
        curl_easy_setopt(handle_, CURLOPT_SSL_CTX_DATA, this);
        if (curl_easy_setopt(handle_, CURLOPT_SSL_CTX_FUNCTION, &Transfer::ssl_ctx_cb) != CURLE_OK)
            curl_easy_setopt(handle_, CURLOPT_CAINFO, req_.ca_file.c_str());
    }
    errbuf_[0] = 0;
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errbuf_);
    last_activity_ = Clock::now();
    started_ = last_activity_;
}

Response Transfer::finish(CURLcode rc) {
    if (failure_) std::rethrow_exception(failure_);
    if (rc == CURLE_OK) {
        deliver_head();
        flush();
        return response_;
    }
    // Whatever arrived before the break is still a valid prefix of the body.
    if (head_done_) flush();
    if (overran_)
        throw OverrunError("timed out: the exchange took more than " +
                           std::to_string(static_cast<long>(req_.total_timeout)) + " s");
    if (stalled_)
        throw NetError(
            "timed out: no data for " + std::to_string(static_cast<long>(req_.wait_timeout)) + " s",
            true);
    std::string text = errbuf_[0] ? std::string(errbuf_) : std::string(curl_easy_strerror(rc));
    throw NetError(text, rc == CURLE_OPERATION_TIMEDOUT);
}

Response Transfer::run() {
    // Given back (and reset) before anything the handle points at goes away.
    EasyLease easy;
    attach(easy.get());
    return finish(curl_easy_perform(handle_));
}

}  // namespace detail

Response perform(const Request& req, const HeadHandler& on_head, const BodyHandler& on_body) {
    detail::Transfer transfer(req, on_head, on_body);
    return transfer.run();
}

}  // namespace corvath::net
