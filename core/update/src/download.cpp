// One patch file into its place: resume from the partial file, stream and
// hash the body, verify, and rename over the target in one step.
#include <algorithm>
#include <filesystem>
#include <optional>

#include "background_sha256.h"
#include "corvath/core/base/hash.h"
#include "corvath/core/base/out_file.h"
#include "corvath/core/base/utf8_path.h"
#include "corvath/core/update/worker.h"
#include "corvath/net/http.h"
#include "patch_request.h"
#include "update_texts.h"

namespace corvath::core {

namespace fs = std::filesystem;

namespace {

bool is_missing_status(long status) { return status == 403 || status == 404 || status == 410; }

std::string last_component(const std::string& rel) {
    auto slash = rel.find_last_of("/\\");
    return slash == std::string::npos ? rel : rel.substr(slash + 1);
}

std::uint64_t partial_length(const fs::path& part) {
    std::error_code ec;
    auto n = fs::file_size(part, ec);
    return ec ? 0 : n;
}

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

}  // namespace

std::uint64_t Worker::_download_one(const std::string& rel, const ManifestEntry& meta,
                                    const std::string& local, std::uint64_t completed_base) {
    const std::string url = base_url_ + "/files/" + rel;
    fs::create_directories(detail::utf8_path(local).parent_path());
    std::exception_ptr last;
    for (int attempt = 1; attempt <= RETRIES; ++attempt) {
        try {
            return _attempt(url, meta, local, completed_base);
        } catch (const net::HttpError& e) {
            if (is_missing_status(e.status())) {
                remove_quietly(detail::utf8_path(local + ".part"));
                throw SkipMissing(rel, e.status());
            }
            last = std::current_exception();
        } catch (const std::exception&) {
            last = std::current_exception();
        }
        if (attempt < RETRIES) {
            status(texts::fill(texts::NETWORK_RETRY, last_component(rel), attempt, RETRIES));
            _pause(std::min(2 * attempt, 8));
        }
    }
    std::rethrow_exception(last);
}

std::uint64_t Worker::_attempt(const std::string& url, const ManifestEntry& meta,
                               const std::string& local, std::uint64_t completed_base) {
    const fs::path part = detail::utf8_path(local + ".part");
    std::uint64_t have = partial_length(part);
    if (meta.size > 0 && have > meta.size) {
        remove_quietly(part);
        have = 0;
    }
    if (meta.size > 0 && have == meta.size) {
        if (_finish_whole_partial(meta, local)) return meta.size;
        have = 0;
    }

    // One hasher per worker thread, kept across files: a fresh one would
    // start a thread and fault in new blocks for every file.
    thread_local detail::BackgroundSha256 sha;
    sha.reset();
    net::Request req = detail::patch_request(url, tuning_);
    if (have > 0) {
        sha.update_from_file(part, CHUNK);
        req.headers["Range"] = "bytes=" + std::to_string(have) + "-";
    }
    std::optional<detail::OutFile> out;
    std::uint64_t running = 0;
    auto on_head = [&](const net::Response& r) {
        const bool resume = have > 0 && r.status == 206;
        if (have > 0 && !resume) {
            have = 0;
            sha.reset();
        }
        out.emplace(part, resume ? detail::OutFile::Mode::append : detail::OutFile::Mode::truncate);
        running = completed_base + have;
    };
    // Bytes are hashed on a helper thread while the next ones arrive.
    req.tap = [&](const char* data, std::size_t n) { sha.update(data, n); };
    auto on_body = [&](const char* data, std::size_t n) {
        // A body that runs past the file's length can never pass the digest;
        // a server sending without end would otherwise fill the disk.
        if (meta.size > 0 && running - completed_base + n > meta.size)
            throw std::runtime_error(texts::fill(texts::BODY_TOO_LONG, meta.size));
        out->write(data, n);
        running += n;
        q_->put(ProgressMessage::progress(running));
    };
    net::fetch(req, on_body, on_head);
    out->close();

    const std::string digest = sha.hex();
    if (!meta.sha256.empty() && digest != meta.sha256) {
        remove_quietly(part);
        throw std::runtime_error(
            texts::fill(texts::DIGEST_MISMATCH, meta.sha256.substr(0, 12), digest.substr(0, 12)));
    }
    fs::rename(part, detail::utf8_path(local));
    return meta.size;
}

// A partial file as long as the whole file (a rename that failed, or an end
// of the program just before it) would be asked for a range past its end on
// every attempt. It is put in place when its digest proves it complete, and
// otherwise dropped so that the file is fetched again from the start.
bool Worker::_finish_whole_partial(const ManifestEntry& meta, const std::string& local) {
    const fs::path part = detail::utf8_path(local + ".part");
    if (!meta.sha256.empty() && sha256_file(local + ".part") == meta.sha256) {
        fs::rename(part, detail::utf8_path(local));
        return true;
    }
    remove_quietly(part);
    return false;
}

}  // namespace corvath::core
