// One patch file into its place: resume from the partial file, stream and
// hash the body, verify, and rename over the target in one step.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "background_sha256.h"
#include "corvath/core/base/hash.h"
#include "corvath/core/base/partial_file.h"
#include "corvath/core/base/reserved_names.h"
#include "corvath/core/base/set_aside.h"
#include "corvath/core/base/utf8_path.h"
#include "corvath/core/update/patch_listing.h"
#include "corvath/net/http.h"
#include "corvath/platform/flush_file.h"
#include "corvath/platform/replace_file.h"
#include "corvath/text/text.h"
#include "patch_request.h"
#include "update_texts.h"
#include "worker_steps.h"

namespace corvath::core {

namespace fs = std::filesystem;

namespace {

bool is_missing_status(long status) { return status == 403 || status == 404 || status == 410; }

// The bytes received do not have the manifest's digest. A cache between us
// and the server may be handing out an old copy.
class DigestMismatch : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace

PartialFile detail::partial_of(const std::string& local) {
    return PartialFile(utf8_path(local + PARTIAL_SUFFIX));
}

void detail::drop_partial(PartialFile& part) {
    try {
        part.close();
    } catch (const std::exception&) {
        // Closed all the same, and about to go.
    }
    part.remove();
}

std::uint64_t detail::WorkerSteps::_download_one(const std::string& rel, const ManifestEntry& meta,
                                                 const std::string& local,
                                                 std::uint64_t completed_base) {
    const std::string url = patch_file_url(base_url_, rel);
    made_folders_.create(utf8_path(local).parent_path());
    if (_by_cheaper_method(rel, meta, local, completed_base)) return meta.size;
    std::exception_ptr last;
    bool revalidate = false;
    for (int attempt = 1; attempt <= RETRIES; ++attempt) {
        try {
            return _attempt(url, meta, local, completed_base, revalidate);
        } catch (const FileInUse&) {
            throw;  // waited for already; downloading again would not help
        } catch (const DigestMismatch&) {
            last = std::current_exception();
            revalidate = true;
        } catch (const net::HttpError& e) {
            // With keys, the signed manifest says what the client needs: a
            // server that withholds a listed file fails like any other
            // attempt, so it cannot keep an old file in place unnoticed.
            if (is_missing_status(e.status()) && tuning_.manifest_keys.empty()) {
                partial_of(local).remove();
                throw SkipMissing(rel, e.status());
            }
            last = std::current_exception();
        } catch (const std::exception&) {
            last = std::current_exception();
        }
        if (attempt < RETRIES) {
            status(texts::fill(texts::NETWORK_RETRY, text::last_component(rel), attempt, RETRIES));
            _pause(std::min(2 * attempt, 8));
        }
    }
    std::rethrow_exception(last);
}

std::uint64_t detail::WorkerSteps::_attempt(const std::string& url, const ManifestEntry& meta,
                                            const std::string& local, std::uint64_t completed_base,
                                            bool revalidate) {
    PartialFile part = partial_of(local);
    made_folders_.check(part.path());
    std::uint64_t have = part.length();
    if (meta.size_given && have > meta.size) {
        part.remove();
        have = 0;
    }
    if (meta.size > 0 && have == meta.size) {
        if (_finish_whole_partial(meta, local)) return meta.size;
        have = 0;
    }

    detail::BackgroundSha256& sha = _hasher();
    sha.reset();
    net::Request req = detail::patch_request(url, tuning_);
    if (revalidate) {
        req.headers["Cache-Control"] = "no-cache";
        req.headers["Pragma"] = "no-cache";
    }
    if (have > 0) {
        sha.update_from_file(part.path(), CHUNK);
        req.headers["Range"] = "bytes=" + std::to_string(have) + "-";
    }
    // Only a ranged answer continues the partial file; any other success
    // starts it again from zero. Progress counts the whole update's bytes.
    auto on_head = [&](const net::Response& r) {
        const bool resume = have > 0 && r.status == 206;
        if (have > 0 && !resume) {
            have = 0;
            sha.reset();
        }
        made_folders_.check(part.path());
        part.open(resume, completed_base + have, meter_);
    };
    // Bytes are hashed on a helper thread while the next ones arrive.
    req.tap = [&](const char* data, std::size_t n) { sha.update(data, n); };
    auto on_body = [&](const char* data, std::size_t n) {
        // A body that runs past the file's length can never pass the digest;
        // a server sending without end would otherwise fill the disk. A size
        // of 0 given in the manifest caps the body too; only an entry without
        // a size leaves it open.
        if (meta.size_given && part.counted() - completed_base + n > meta.size)
            throw std::runtime_error(texts::fill(texts::BODY_TOO_LONG, meta.size));
        part.write(data, n);
    };
    try {
        net::fetch(req, on_body, on_head);
    } catch (const net::HttpError& e) {
        // A range that begins at the end of the file: the partial file may
        // be whole already (a size the manifest does not give). Its digest
        // decides; when it is dropped, the file is fetched from zero at once.
        if (e.status() != 416 || have == 0) throw;
        if (_finish_whole_partial(meta, local)) return meta.size;
        return _attempt(url, meta, local, completed_base, revalidate);
    }
    part.close();

    const std::string digest = sha.hex();
    if (!meta.sha256.empty() && digest != meta.sha256) {
        part.remove();
        throw DigestMismatch(
            texts::fill(texts::DIGEST_MISMATCH, meta.sha256.substr(0, 12), digest.substr(0, 12)));
    }
    _put_in_place(part.path(), local);
    return meta.size;
}

detail::BackgroundSha256& detail::WorkerSteps::_hasher() {
    if (!sha_) sha_ = std::make_unique<detail::BackgroundSha256>();
    return *sha_;
}

// A partial file as long as the whole file (a rename that failed, or an end
// of the program just before it) would be asked for a range past its end on
// every attempt. It is put in place when its digest proves it complete, and
// otherwise dropped so that the file is fetched again from the start.
bool detail::WorkerSteps::_finish_whole_partial(const ManifestEntry& meta,
                                                const std::string& local) {
    const PartialFile part = partial_of(local);
    if (!meta.sha256.empty() && sha256_file(path_utf8(part.path())) == meta.sha256) {
        _flush_into_place(local);
        return true;
    }
    part.remove();
    return false;
}

// The run that wrote the partial file may have ended before it waited for
// the disk.
void detail::WorkerSteps::_flush_into_place(const std::string& local) {
    const fs::path part = partial_of(local).path();
    if (const std::error_code ec = platform::flush_path(part))
        throw std::system_error(ec, path_utf8(part));
    _put_in_place(part, local);
}

// The one rename onto the target, its data on the disk already (the partial
// file's close); the folder is synced with the others at the end of the run.
// A program that holds the target open is waited for a while, in short
// pauses; one that keeps it longer fails the file as FileInUse, with the new
// file left whole in its partial file.
void detail::WorkerSteps::_put_in_place(const fs::path& part, const std::string& local) {
    const fs::path target = utf8_path(local);
    made_folders_.check(part);
    if (platform::held_by_running_program(target)) {
        _replace_running(part, target);
        return;
    }
    try {
        platform::replace_file_when_free(
            part, target, [this](double s) { _pause(s); }, &renamed_);
    } catch (const fs::filesystem_error& e) {
        if (!platform::file_in_use(e.code(), target)) throw;
        throw FileInUse(texts::FILE_IN_USE);
    }
}

// The running program's own file (the launcher, corvath-update): set aside
// beside itself, where the next start removes it, and the new build put in
// its place. Windows refuses the one-step rename over it, and everywhere the
// running code stays the old one, hence the record that asks for a restart.
void detail::WorkerSteps::_replace_running(const fs::path& part, const fs::path& target) {
    platform::replace_running_file(part, target, set_aside_path(target));
    q_->put(ProgressMessage::self_replaced(path_utf8(target)));
}

}  // namespace corvath::core
