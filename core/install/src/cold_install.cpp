#include "corvath/core/install/cold_install.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "content_range.h"
#include "corvath/core/base/partial_file.h"
#include "corvath/core/base/utf8_path.h"
#include "corvath/core/base/write_by_rename.h"
#include "corvath/core/install/archive.h"
#include "corvath/net/http.h"
#include "corvath/platform/replace_file.h"
#include "corvath/text/text.h"
#include "signed_download.h"

namespace fs = std::filesystem;

namespace corvath::core {

namespace {

constexpr std::uint64_t MB_LINE_EVERY = 8 * CHUNK;
// A statement is a few hundred bytes; anything far longer is not one.
constexpr std::size_t STATEMENT_LIMIT = 64 * 1024;

// The validator of the answer that started the partial file, kept beside it
// in "<partial file>.validator", so that a resume asks for the same archive
// (If-Range) and gets the whole new one when it has changed. A weak ETag may
// not stand in If-Range; Last-Modified does instead.
std::string validator_of(const net::Response& r) {
    auto etag = r.header("ETag");
    if (etag && !etag->empty() && !etag->starts_with("W/")) return *etag;
    return r.header("Last-Modified").value_or("");
}

fs::path validator_path(const std::string& part) { return utf8_path(part + VALIDATOR_SUFFIX); }

std::string read_validator(const std::string& part) {
    std::ifstream in(validator_path(part), std::ios::binary);
    std::string v;
    std::getline(in, v);
    return std::string(text::trim(v));
}

void remove_validator(const std::string& part) {
    std::error_code ignored;
    fs::remove(validator_path(part), ignored);
}

// Written under a temporary name and renamed, so a validator is either the
// old one or the new one, never half of one.
void write_validator(const std::string& part, const std::string& v) {
    if (v.empty()) {
        remove_validator(part);
        return;
    }
    const fs::path target = validator_path(part);
    fs::path tmp = target;
    tmp += ".tmp";
    write_by_rename(tmp, target, v);
}

std::string megabyte_line(std::uint64_t count, std::uint64_t full) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "已下载 %.0f / %.0f MB", static_cast<double>(count) / 1e6,
                  static_cast<double>(full) / 1e6);
    return buf;
}

}  // namespace

net::Request archive_request(const std::string& url, const InstallTuning& tuning) {
    // The proxy is decided here and handed to libcurl as decided, so that the
    // request is shaped for the way it really goes.
    const std::string proxy = tuning.proxy.empty() ? net::environment_proxy(url) : tuning.proxy;
    ArchiveTarget target = archive_target(url, CLIENT_ZIP_HOST, !proxy.empty());
    net::Request req;
    req.url = target.url;
    req.proxy = proxy;
    if (!target.connect_to.empty()) req.connect_to.push_back(target.connect_to);
    req.headers = UA;
    req.headers["Host"] = CLIENT_ZIP_HOST;
    req.connect_timeout = tuning.connect_timeout;
    req.wait_timeout = tuning.wait_timeout;
    req.ca_file = tuning.ca_file;
    req.rate_limit = tuning.rate_limit;
    return req;
}

ColdInstallWorker::ColdInstallWorker(std::string zip_url, std::string dest_root,
                                     std::shared_ptr<ProgressQueue> q, InstallTuning tuning)
    : zip_url_(std::move(zip_url)),
      dest_root_(std::move(dest_root)),
      q_(std::move(q)),
      tuning_(std::move(tuning)),
      meter_(q_, tuning_.meter_clock) {}

std::weak_ptr<const void> ColdInstallWorker::start() {
    auto self = std::make_shared<ColdInstallWorker>(*this);
    std::thread([self] { self->run(); }).detach();
    return self;
}

void ColdInstallWorker::status(const std::string& t) { q_->put(ProgressMessage::status(t)); }
void ColdInstallWorker::log(const std::string& t) { q_->put(ProgressMessage::detail(t)); }

std::string ColdInstallWorker::archive_path() const {
    return path_utf8(utf8_path(dest_root_) / CLIENT_ZIP_NAME);
}

void ColdInstallWorker::run() {
    std::string why;
    try {
        _run();
        return;
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
        why = "未知错误";
    }
    q_->put(ProgressMessage::error("安装客户端出错:" + why +
                                   "\n可稍后重开启动器续传(已下好的不会重下)。"));
}

void ColdInstallWorker::_run() {
    fs::create_directories(utf8_path(dest_root_));
    const std::string zpath = archive_path();
    const std::string part = zpath + PARTIAL_SUFFIX;
    // With keys, nothing here is trusted before the statement is: a missing
    // or false one ends the install before any byte of the archive is asked.
    std::optional<detail::SignedDownload> expected;
    if (!tuning_.manifest_keys.empty()) expected.emplace(_fetch_statement());
    // An archive left whole by an install that failed past its download
    // (a full disk while unpacking) is not fetched again when it passes.
    std::error_code ec;
    if (!fs::exists(utf8_path(part), ec) && fs::is_regular_file(utf8_path(zpath), ec) &&
        _test_left_archive(zpath, expected ? &expected->statement() : nullptr)) {
        _finish(zpath);
        return;
    }
    status("正在下载完整客户端…");
    _download_big(part, expected ? &*expected : nullptr);
    platform::replace_file_when_free(utf8_path(part), utf8_path(zpath), tuning_.sleeper);
    remove_validator(part);

    _test(zpath);
    _finish(zpath);
}

void ColdInstallWorker::_test(const std::string& zpath) {
    status("正在校验安装包…");
    log("检查 zip 完整性…");
    try {
        test_archive(zpath);
    } catch (const ArchiveUnreadable&) {
        std::error_code ignored;
        fs::remove(utf8_path(zpath), ignored);
        throw;
    }
}

bool ColdInstallWorker::_test_left_archive(const std::string& zpath,
                                           const sign::ArchiveStatement* expected) {
    try {
        if (expected) detail::check_archive_file(*expected, utf8_path(zpath));
    } catch (const std::exception&) {
        std::error_code ignored;
        fs::remove(utf8_path(zpath), ignored);  // not the archive the statement describes
        return false;
    }
    try {
        _test(zpath);
        return true;
    } catch (const std::exception&) {
        return false;  // downloaded again; the new archive replaces this one
    }
}

void ColdInstallWorker::_finish(const std::string& zpath) {
    ensure_room(tuning_.free_space, dest_root_, room_to_extract(zpath, dest_root_));
    _extract(zpath);
    std::error_code ignored;
    fs::remove(utf8_path(zpath), ignored);
    status("客户端安装完成,正在检查更新…");
    q_->put(ProgressMessage::cold_done());
}

void ColdInstallWorker::_extract(const std::string& zpath) {
    extract_archive(zpath, dest_root_, *q_);
}

// A refused archive is deleted; when one URL alone wrote it, that URL is
// asked no more and the download starts over from the next, unless none is
// left.
void ColdInstallWorker::_download_big(const std::string& part, detail::SignedDownload* expected) {
    zip_dropped_.assign(1 + tuning_.zip_mirrors.size(), false);
    zip_unknown_source_ = PartialFile(utf8_path(part)).length() > 0;
    for (;;) {
        try {
            _retrying([&] { _from_mirrors(part, expected); });
            if (expected) expected->check(utf8_path(part));
            return;
        } catch (const ArchiveMismatch&) {
            _discard(part);
            const bool sole = !zip_unknown_source_ && zip_sources_ == std::vector{zip_at_};
            const auto left = std::count(zip_dropped_.begin(), zip_dropped_.end(), false);
            if (!sole || left < 2) throw;
            zip_dropped_[zip_at_] = true;
            zip_sources_.clear();
            log("安装包来源有误,改从其他地址下载:" + _zip_url(zip_at_));
        }
    }
}

void ColdInstallWorker::_from_mirrors(const std::string& part, detail::SignedDownload* expected) {
    std::exception_ptr last;
    const std::size_t n = zip_dropped_.size();
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t at = (zip_at_ + k) % n;
        if (zip_dropped_[at]) continue;
        try {
            _attempt(at, part, expected);
            zip_at_ = at;
            return;
        } catch (const ArchiveMismatch&) {
            zip_at_ = at;
            throw;
        } catch (const NoRoom&) {
            throw;
        } catch (const std::exception&) {
            last = std::current_exception();
        }
    }
    std::rethrow_exception(last);
}

std::string ColdInstallWorker::_zip_url(std::size_t at) const {
    return at == 0 ? zip_url_ : tuning_.zip_mirrors[at - 1];
}

// zip_url_ names the download server by its address and is asked for the web
// site's host; a mirror is asked as its URL says.
net::Request ColdInstallWorker::_zip_request(std::size_t at) const {
    if (at == 0) return archive_request(zip_url_, tuning_);
    net::Request req = archive_request(_zip_url(at), tuning_);
    req.url = _zip_url(at);
    req.connect_to.clear();
    req.headers.erase("Host");
    return req;
}

void ColdInstallWorker::_discard(const std::string& part) {
    PartialFile(utf8_path(part)).remove();
    remove_validator(part);
    std::error_code ignored;
    fs::remove(utf8_path(archive_path()), ignored);
}

// From the archive's URLs in turn: the first statement a key signed is
// taken, wherever it lies, since no mirror can forge one.
sign::ArchiveStatement ColdInstallWorker::_fetch_statement() {
    const std::size_t n = 1 + tuning_.zip_mirrors.size();
    std::optional<sign::ArchiveStatement> taken;
    std::string refusal;
    try {
        _retrying([&] {
            std::exception_ptr last;
            for (std::size_t at = 0; at < n; ++at) {
                // A few hundred bytes: bounded as a whole, so a server cannot
                // trickle them out forever.
                net::Request req = _zip_request(at);
                req.url += ".sig";
                req.total_timeout = tuning_.statement_deadline;
                try {
                    const std::string file = net::fetch_string(req, STATEMENT_LIMIT);
                    taken = sign::verified_statement(file, tuning_.manifest_keys);
                    return;
                } catch (const sign::StatementError& e) {
                    refusal = e.what();
                } catch (const std::exception&) {
                    last = std::current_exception();
                }
            }
            // Statements that arrived and were refused are not fetched again.
            if (refusal.empty()) std::rethrow_exception(last);
        });
    } catch (const std::exception& e) {
        throw SignatureInvalid(e.what());
    }
    if (taken) return *taken;
    log(refusal);
    throw SignatureInvalid();
}

void ColdInstallWorker::_retrying(const std::function<void()>& attempt_once) {
    std::exception_ptr last;
    for (int attempt = 1; attempt <= ZIP_RETRIES; ++attempt) {
        try {
            attempt_once();
            return;
        } catch (const ArchiveMismatch&) {
            throw;
        } catch (const NoRoom&) {
            throw;  // no network trouble: waiting would not make room
        } catch (const std::exception& e) {
            last = std::current_exception();
            if (attempt == ZIP_RETRIES) break;
            int pause = std::min(3 * attempt, 15);
            status("网络中断,正在续传完整客户端 (" + std::to_string(attempt) + "/" +
                   std::to_string(ZIP_RETRIES) + ")…");
            log(std::string("下载中断:") + e.what() + "," + std::to_string(pause) + " 秒后续传");
            if (tuning_.sleeper) tuning_.sleeper(pause);
        }
    }
    std::rethrow_exception(last);
}

void ColdInstallWorker::_attempt(std::size_t at, const std::string& part,
                                 detail::SignedDownload* expected) {
    PartialFile partial(utf8_path(part));
    std::uint64_t have = partial.length();
    // Hashed before asking, not while the answer waits: reading a large
    // partial file in the middle of a transfer could stall it.
    if (expected && have > 0) expected->resume(partial.path(), have);
    net::Request req = _zip_request(at);
    // The validator comes from whichever URL started the partial file, and
    // another server's would only make a mirror start over: with a statement
    // to hold the bytes to, a mirror resumes without it.
    const bool validated = at == 0 || !expected;
    if (have > 0) {
        req.headers["Range"] = "bytes=" + std::to_string(have) + "-";
        if (std::string v = read_validator(part); validated && !v.empty())
            req.headers["If-Range"] = v;
    }
    req.chunk = CHUNK;

    std::uint64_t full = 0;
    detail::Refusal refused = detail::Refusal::other;
    auto on_head = [&](const net::Response& r) {
        refused = detail::refusal(r, have);
        if (refused != detail::Refusal::other) return;
        if (r.status < 200 || r.status > 299) throw net::HttpError(r.status, r.reason);
        // Progress counts the archive's bytes, those already here included.
        const bool resume = have > 0 && r.status == 206;
        if (!resume) have = 0;  // a full answer: start over
        full = resume ? detail::resumed_length(r, have) : r.content_length().value_or(0);
        if (expected) expected->expect_length(full);
        _ensure_room_for(full, have);
        if (!resume) {
            zip_sources_.clear();
            zip_unknown_source_ = false;
        }
        if (std::find(zip_sources_.begin(), zip_sources_.end(), at) == zip_sources_.end())
            zip_sources_.push_back(at);
        if (resume) {
            partial.open(true, have, meter_);
        } else {
            if (expected) expected->restart();
            partial.open(false, 0, meter_);
            // Kept for zip_url alone: another server's validator would
            // only make it start over.
            if (at == 0)
                write_validator(part, validator_of(r));
            else
                remove_validator(part);
        }
        meter_.total(std::max<std::uint64_t>(full, 1));
    };
    auto on_body = [&](const char* data, std::size_t n) {
        if (!partial.is_open()) return;  // the body of the 416 answer
        if (expected) expected->add(data, n);
        partial.write(data, n);
        if (partial.counted() % MB_LINE_EVERY < CHUNK) log(megabyte_line(partial.counted(), full));
    };
    try {
        net::perform(req, on_head, on_body);
    } catch (const net::NetError& e) {
        // A body that stopped short of a known length is told by the length
        // check below; anything else has no better description than its own.
        if (!partial.is_open() || e.timed_out() || full == 0) throw;
    }
    if (refused == detail::Refusal::whole) return;
    if (refused == detail::Refusal::start_over) {
        partial.remove();
        remove_validator(part);
        _attempt(at, part, expected);  // from zero: no range this time
        return;
    }
    if (!partial.is_open()) throw std::runtime_error("no answer");
    partial.close();
    const std::uint64_t now = partial.length();
    if (full > 0 && now < full)
        throw std::runtime_error("连接中断,已下 " + std::to_string(now) + "/" +
                                 std::to_string(full));
}

// Before the first byte of an answer is written: the rest of the archive,
// and its unpacking beside it. The unpacked size is not known before the
// archive's central directory is here; it is at least the archive's length,
// which stands in for it now (the exact need is measured again before
// unpacking).
void ColdInstallWorker::_ensure_room_for(std::uint64_t full, std::uint64_t have) {
    if (full == 0) return;  // a length the server does not tell
    ensure_room(tuning_.free_space, dest_root_, (full > have ? full - have : 0) + full);
}

}  // namespace corvath::core
