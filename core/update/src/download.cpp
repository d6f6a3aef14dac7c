// One patch file into its place: resume from the partial file, stream and
// hash the body, verify, and rename over the target in one step.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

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

// The body ran past the file's length: the mirror sends something else.
class BodyTooLong : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace

PartialFile detail::partial_of(const std::string& local) {
    return PartialFile(utf8_path(local + PARTIAL_SUFFIX));
}

std::uint64_t detail::resumable_length(const std::string& local, std::uint64_t size) {
    const std::uint64_t have = partial_of(local).length();
    return have > size ? 0 : have;
}

void detail::drop_partial(PartialFile& part) {
    try {
        part.close();
    } catch (const std::exception&) {
        // Closed all the same, and about to go.
    }
    part.remove();
}

// One attempt of a file's download asks the mirrors in turn, the fastest
// first: after a failure, a stall or bytes with the wrong digest the next one
// goes on at once from the partial file, and the attempt fails only when
// every mirror has failed it.
struct detail::WorkerSteps::Round {
    explicit Round(std::size_t mirrors) : tried(mirrors, false) {}
    std::vector<bool> tried;  // failed this file in this attempt
    // The mirrors whose bytes the partial file holds; unknown when it holds
    // bytes from before this run.
    std::vector<std::size_t> sources;
    bool unknown_source = false;
    bool revalidate = false;  // a cache may hold a wrong copy: ask past it
    long missing = 0;         // the status of a mirror that said it lacks the file
    // Moves to a faster mirror; bounded so that two mirrors whose speeds
    // swing cannot trade the file back and forth without end.
    int switches = 0;
};

namespace {

constexpr int MOST_SWITCHES = 8;

}  // namespace

std::uint64_t detail::WorkerSteps::_download_one(const std::string& rel, const ManifestEntry& meta,
                                                 const std::string& local,
                                                 std::uint64_t completed_base) {
    made_folders_->create(utf8_path(local).parent_path());
    if (_by_cheaper_method(rel, meta, local, completed_base)) return meta.size;
    std::exception_ptr last;
    bool revalidate = false;
    bool unknown_source = partial_of(local).length() > 0;
    for (int attempt = 1; attempt <= RETRIES; ++attempt) {
        Round round(mirrors_->size());
        round.revalidate = revalidate;
        round.unknown_source = unknown_source;
        try {
            return _from_mirrors(rel, meta, local, completed_base, round);
        } catch (const FileInUse&) {
            throw;  // waited for already; downloading again would not help
        } catch (const std::exception&) {
            last = std::current_exception();
        }
        // With keys, the signed manifest says what the client needs: a
        // server that withholds a listed file fails like any other attempt,
        // so it cannot keep an old file in place unnoticed.
        if (round.missing != 0 && tuning_.manifest_keys.empty()) {
            partial_of(local).remove();
            throw SkipMissing(rel, round.missing);
        }
        revalidate = round.revalidate;
        unknown_source = round.unknown_source;
        if (attempt < RETRIES) {
            status(texts::fill(texts::NETWORK_RETRY, text::last_component(rel), attempt, RETRIES));
            _pause(std::min(2 * attempt, 8));
        }
    }
    std::rethrow_exception(last);
}

// Asks one mirror after the other until one brings the file; throws the last
// failure when none is left.
std::uint64_t detail::WorkerSteps::_from_mirrors(const std::string& rel, const ManifestEntry& meta,
                                                 const std::string& local,
                                                 std::uint64_t completed_base, Round& round) {
    std::exception_ptr last;
    // Each mirror asked is held while it serves, so that downloads running
    // at the same time each take another one.
    std::optional<std::size_t> next = mirrors_->take(round.tried);
    while (next) {
        const std::size_t m = *next;
        const MirrorSet::Held held(*mirrors_, m);
        try {
            return _attempt(m, rel, meta, local, completed_base, round);
        } catch (const MirrorTooSlow& slow) {
            ++round.switches;
            next = slow.next;
            mirrors_->hold(*next);
            continue;
        } catch (const FileInUse&) {
            throw;
        } catch (const DigestMismatch&) {
            last = std::current_exception();
            // Only a mirror that wrote every byte is known to be at fault.
            if (!round.unknown_source && round.sources == std::vector<std::size_t>{m})
                mirrors_->drop(m);
            round.revalidate = true;
            round.unknown_source = false;
            round.sources.clear();
        } catch (const net::HttpError& e) {
            last = std::current_exception();
            if (is_missing_status(e.status())) round.missing = e.status();
            mirrors_->failed(m);
        } catch (const BodyTooLong&) {
            last = std::current_exception();
            mirrors_->failed(m);
        } catch (const net::Error&) {
            last = std::current_exception();
            mirrors_->failed(m);
        }
        // Anything else (a full disk, a write that failed) is no mirror's
        // fault, and another would meet it too: it passes as it is.
        round.tried[m] = true;
        next = mirrors_->take(round.tried);
    }
    if (!last) throw net::NetError("no mirror left to ask", false);
    std::rethrow_exception(last);
}

std::uint64_t detail::WorkerSteps::_attempt(std::size_t mirror, const std::string& rel,
                                            const ManifestEntry& meta, const std::string& local,
                                            std::uint64_t completed_base, Round& round) {
    const std::string url = patch_file_url(mirrors_->base(mirror), rel);
    PartialFile part = partial_of(local);
    made_folders_->check(part.path());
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
    if (round.revalidate) {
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
        if (!resume) {
            round.sources.clear();
            round.unknown_source = false;
        }
        if (std::find(round.sources.begin(), round.sources.end(), mirror) == round.sources.end())
            round.sources.push_back(mirror);
        made_folders_->check(part.path());
        part.open(resume, completed_base + have, meter_);
    };
    // Bytes are hashed on a helper thread while the next ones arrive, and
    // timed to move the file to a much faster mirror.
    const bool may_switch = round.switches < MOST_SWITCHES && mirrors_->size() > 1;
    MirrorPace pace(*mirrors_, mirror, round.tried, tuning_.mirror_window, may_switch);
    req.tap = [&](const char* data, std::size_t n) {
        sha.update(data, n);
        pace.arrived(n);
    };
    auto on_body = [&](const char* data, std::size_t n) {
        // A body that runs past the file's length can never pass the digest;
        // a server sending without end would otherwise fill the disk. A size
        // of 0 given in the manifest caps the body too; only an entry without
        // a size leaves it open.
        if (meta.size_given && part.counted() - completed_base + n > meta.size)
            throw BodyTooLong(texts::fill(texts::BODY_TOO_LONG, meta.size));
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
        return _attempt(mirror, rel, meta, local, completed_base, round);
    }
    pace.finished();
    part.close();

    const std::string digest = sha.hex();
    if (!meta.sha256.empty() && digest != meta.sha256) {
        part.remove();
        throw DigestMismatch(
            texts::fill(texts::DIGEST_MISMATCH, meta.sha256.substr(0, 12), digest.substr(0, 12)));
    }
    if (!meta.sha256.empty())
        for (const std::size_t m : round.sources) mirrors_->served_whole(m);
    _put_in_place(part.path(), local);
    return meta.size;
}

const std::string& detail::WorkerSteps::_method_base() const {
    const auto best = mirrors_->pick({});
    return mirrors_->base(best ? *best : 0);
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
    if (defer_renames_) {
        due_ = DueRename{part, local};
        return;
    }
    const fs::path target = utf8_path(local);
    made_folders_->check(part);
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
