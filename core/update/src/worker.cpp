// The update worker's thread body: manifest, check pass, first and retry
// download passes, and the one terminal record.
#include "corvath/core/update/worker.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>
#include <typeinfo>

#include "background_sha256.h"
#include "corvath/core/base/partial_file.h"
#include "corvath/core/base/paths.h"
#include "corvath/core/base/reserved_names.h"
#include "corvath/core/base/set_aside.h"
#include "corvath/core/base/utf8_path.h"
#include "corvath/core/update/patch_listing.h"
#include "corvath/net/http.h"
#include "corvath/platform/exe_dir.h"
#include "corvath/text/text.h"
#include "corvath/text/utc_time.h"
#include "ordered_hasher.h"
#include "patch_request.h"
#include "serial_state.h"
#include "update_texts.h"
#include "worker_steps.h"

namespace corvath::core {

namespace fs = std::filesystem;

namespace {

// A manifest larger than this is refused rather than read into memory.
constexpr std::size_t MANIFEST_LIMIT = 256u << 20;
constexpr int MANIFEST_ATTEMPTS = 3;
// A signature file is one short base64 line; anything much longer is not one.
constexpr std::size_t SIGNATURE_LIMIT = 4096;

// The kinds of failure that count as one failed manifest attempt; anything
// else is a fault of its own and goes straight to the catch-all.
bool is_fetch_failure(const std::exception& e) {
    return dynamic_cast<const net::Error*>(&e) || dynamic_cast<const std::system_error*>(&e) ||
           dynamic_cast<const ManifestDecodeError*>(&e) || dynamic_cast<const ManifestRefused*>(&e);
}

// The last components of the first six keys, joined by "、".
std::string name_list(const std::vector<std::string>& keys) {
    std::string names;
    for (std::size_t i = 0; i < keys.size() && i < 6; ++i) {
        if (i > 0) names += texts::NAME_SEPARATOR;
        names += text::last_component(keys[i]);
    }
    return names;
}

}  // namespace

SkipMissing::SkipMissing(const std::string& rel, long status)
    : std::runtime_error(texts::fill(texts::SKIP_MISSING, rel, status)) {}

Worker::Worker(std::string base_url, std::string client_root, std::shared_ptr<ProgressQueue> q,
               WorkerTuning tuning)
    : steps_(std::make_unique<detail::WorkerSteps>(std::move(base_url), std::move(client_root),
                                                   std::move(q), std::move(tuning))) {}

Worker::~Worker() = default;
Worker::Worker(Worker&&) noexcept = default;
Worker& Worker::operator=(Worker&&) noexcept = default;

std::weak_ptr<const void> Worker::start() {
    auto steps = std::make_shared<detail::WorkerSteps>(*steps_);
    std::thread([steps] { steps->run(); }).detach();
    return steps;
}

void Worker::run() { steps_->run(); }

namespace detail {

WorkerSteps::WorkerSteps(std::string base_url, std::string client_root,
                         std::shared_ptr<ProgressQueue> q, WorkerTuning tuning)
    : base_url_(std::move(base_url)),
      client_root_(std::move(client_root)),
      mirrors_(std::make_shared<MirrorSet>(base_url_, tuning.mirrors)),
      q_(std::move(q)),
      tuning_(std::move(tuning)),
      meter_(q_, tuning_.meter_clock) {}

WorkerSteps::WorkerSteps(const WorkerSteps& other)
    : WorkerSteps(other.base_url_, other.client_root_, other.q_, other.tuning_) {}

WorkerSteps::~WorkerSteps() = default;

void WorkerSteps::run() {
    // What an earlier self-update set aside; still held, it waits for the
    // next start.
    const fs::path program_folder = utf8_path(platform::executable_dir());
    if (within_client(program_folder, utf8_path(client_root_))) remove_set_aside(program_folder);
    try {
        _run();
    } catch (const std::exception& e) {
        q_->put(ProgressMessage::error(texts::fill(texts::UPDATE_ERROR, e.what())));
    } catch (...) {
        q_->put(ProgressMessage::error(texts::fill(texts::UPDATE_ERROR, "unknown failure")));
    }
    sha_.reset();  // the hasher's thread ends with the run
}

void WorkerSteps::log(const std::string& t) { q_->put(ProgressMessage::detail(t)); }

void WorkerSteps::status(const std::string& t) { q_->put(ProgressMessage::status(t)); }

// "element/x.pck: delta, 0.8 % fetched (66556 of 8389608 bytes)": the share
// in tenths of a per cent, rounded, whatever the locale.
void WorkerSteps::_method_done(const std::string& rel, std::string_view method,
                               std::uint64_t fetched, std::uint64_t size) {
    const std::uint64_t tenths = size > 0 ? (fetched * 1000 + size / 2) / size : 0;
    q_->put(ProgressMessage::method(
        rel + ": " + std::string(method) + ", " + std::to_string(tenths / 10) + "." +
        std::to_string(tenths % 10) + " % fetched (" + std::to_string(fetched) + " of " +
        std::to_string(size) + " bytes)"));
}

// "element/x.pck: delta given up: block table with the wrong digest".
void WorkerSteps::_method_given_up(const std::string& rel, std::string_view method,
                                   std::string_view reason) {
    q_->put(ProgressMessage::method(rel + ": " + std::string(method) +
                                    " given up: " + std::string(reason)));
}

void WorkerSteps::_pause(double seconds) {
    if (tuning_.sleeper) tuning_.sleeper(seconds);
}

// The manifest from the base URL, or when that fails from each mirror the
// launcher knows, in turn; a round of them all is one attempt. With keys the
// first one whose signature holds is taken, wherever it comes from: a
// mirror cannot forge one, and the serial is kept under the base URL, so no
// mirror can bring back an older manifest either. A mirror that failed here
// is asked for files last.
nlohmann::json WorkerSteps::_fetch_manifest() {
    status(texts::CHECKING);
    log(texts::FETCHING_MANIFEST + manifest_url(base_url_));
    for (int attempt = 1;; ++attempt) {
        for (std::size_t i = 0; i < mirrors_->size(); ++i) {
            const std::string base = mirrors_->base(i);
            try {
                return _manifest_from(base);
            } catch (const std::exception& e) {
                if (!is_fetch_failure(e)) throw;
                mirrors_->failed(i);
                if (i + 1 < mirrors_->size()) {
                    log(texts::fill(texts::MANIFEST_SOURCE_FAILED, manifest_url(base), e.what()));
                    continue;
                }
                log(texts::fill(texts::MANIFEST_ATTEMPT_FAILED, attempt, e.what()));
                _pause(2.0 * attempt);
                if (attempt == MANIFEST_ATTEMPTS) throw;
            }
        }
    }
}

// The manifest of one base URL. Mirrors that a signed manifest lists join
// the run's; an unsigned one names none: anyone between the player and the
// server may have written it, and its mirrors would be theirs.
nlohmann::json WorkerSteps::_manifest_from(const std::string& base) {
    std::string body =
        net::fetch_string(detail::manifest_request(manifest_url(base), tuning_), MANIFEST_LIMIT);
    if (tuning_.manifest_keys.empty()) return parse_manifest(body);
    nlohmann::json manifest = _accept_signed(body, manifest_signature_url(base));
    mirrors_->add(manifest_mirrors(manifest));
    return manifest;
}

// The manifest `body` when one of the keys signed exactly these bytes, it is
// meant for this launcher's channel, it has not expired and its serial is not
// below the one accepted before from this server (nor the build's minimum);
// the serial is then recorded. Throws ManifestRefused otherwise.
nlohmann::json WorkerSteps::_accept_signed(const std::string& body, const std::string& sig_url) {
    std::string signature;
    try {
        signature = net::fetch_string(detail::manifest_request(sig_url, tuning_), SIGNATURE_LIMIT);
    } catch (const std::exception& e) {
        if (!is_fetch_failure(e)) throw;
        throw ManifestRefused(texts::fill(texts::SIGNATURE_MISSING, e.what()));
    }
    if (!sign::verify(body, signature, tuning_.manifest_keys))
        throw ManifestRefused(texts::SIGNATURE_INVALID);
    nlohmann::json manifest = parse_manifest(body);
    _check_channel_and_expiry(manifest);
    const std::uint64_t serial = manifest_serial(manifest);
    const SerialState state(utf8_path(client_root_) / SERIAL_STATE_NAME, tuning_.manifest_channel);
    const std::uint64_t highest = state.highest(base_url_);
    if (serial < highest) throw ManifestRefused(texts::fill(texts::SERIAL_OLDER, serial, highest));
    if (serial < tuning_.min_serial)
        throw ManifestRefused(texts::fill(texts::SERIAL_BELOW_MINIMUM, serial, tuning_.min_serial));
    if (serial > highest) {
        try {
            state.record(base_url_, serial);
        } catch (const std::exception& e) {
            log(texts::fill(texts::SERIAL_NOT_SAVED, e.what()));
        }
    }
    return manifest;
}

// A manifest signed for another channel (a test server, another region) or
// past its "expires" is refused: served again it could hold players on it.
void WorkerSteps::_check_channel_and_expiry(const nlohmann::json& manifest) const {
    const std::string channel = manifest_channel(manifest);
    if (channel != tuning_.manifest_channel) {
        const auto shown = [](const std::string& c) {
            return c.empty() ? std::string(texts::NO_CHANNEL) : c;
        };
        throw ManifestRefused(
            texts::fill(texts::CHANNEL_OTHER, shown(channel), shown(tuning_.manifest_channel)));
    }
    const auto expires = manifest_expires(manifest);
    if (expires && tuning_.now() > *expires + EXPIRY_ALLOWANCE)
        throw ManifestRefused(texts::fill(texts::MANIFEST_EXPIRED, text::format_utc(*expires)));
}

void WorkerSteps::_run() {
    nlohmann::json manifest;
    try {
        manifest = _fetch_manifest();
    } catch (const std::exception& e) {
        if (!is_fetch_failure(e)) throw;
        q_->put(ProgressMessage::error(texts::fill(texts::SERVER_UNREACHABLE, e.what())));
        return;
    }
    nlohmann::json files = manifest_files(manifest);
    if (files.is_null()) {
        q_->put(ProgressMessage::error(texts::MANIFEST_EMPTY));
        return;
    }
    status(texts::VERIFYING);
    std::uint64_t total = 0;
    std::vector<Item> todo = _check(files, total);
    if (todo.empty()) {
        status(texts::UP_TO_DATE);
        log(texts::fill(texts::NOTHING_TO_DO, files.size()));
        q_->put(ProgressMessage::done());
        return;
    }
    try {
        _ensure_room(todo);
    } catch (const NoRoom& e) {
        q_->put(ProgressMessage::error(texts::fill(texts::NO_ROOM, e.what())));
        return;
    }
    meter_.total(std::max<std::uint64_t>(total, 1));
    status(texts::fill(texts::UPDATING, todo.size()));
    _update(todo);
}

// The most the downloads will have added to the drive at any moment, in
// their order: each file's bytes not yet in its partial file, less the old
// files each rename has freed by then. Throws NoRoom when it does not fit.
// Every method writes the same partial file; a published patch lies beside
// it, fetched whole, until the file is in place, and a block table is
// applied as it arrives.
void WorkerSteps::_ensure_room(const std::vector<Item>& todo) {
    std::int64_t added = 0;
    std::int64_t peak = 0;
    for (const Item& item : todo) {
        const std::uint64_t have = resumable_length(item.local, item.meta.size);
        added += static_cast<std::int64_t>(item.meta.size - have);
        const auto patch = static_cast<std::int64_t>(_patch_size(item.meta, item.local));
        peak = std::max(peak, added + patch);
        std::error_code ec;
        const std::uintmax_t old = fs::file_size(utf8_path(item.local), ec);
        if (!ec) added -= static_cast<std::int64_t>(old);
    }
    ensure_room(tuning_.free_space, client_root_, static_cast<std::uint64_t>(peak));
}

// Visits the entries in key order. Files are hashed ahead on a small pool;
// every record is still put here, in order, as the visit reaches its entry.
std::vector<WorkerSteps::Item> WorkerSteps::_check(const nlohmann::json& files,
                                                   std::uint64_t& total) {
    struct Visit {
        std::string rel;
        const nlohmann::json* value;
        std::string local;  // empty: the key leaves the client root
    };
    std::vector<Visit> visits;
    std::vector<detail::HashJob> jobs;
    for (const auto& [rel, value] : files.items()) {
        Visit v{rel, &value, {}};
        detail::HashJob job;
        try {
            v.local = client_file_path(client_root_, rel);
            job.path = v.local;
            if (value.is_object()) {
                auto sha = value.find("sha256");
                if (sha != value.end() && sha->is_string()) job.expected = sha->get<std::string>();
            }
        } catch (const PathError&) {
        }
        visits.push_back(std::move(v));
        jobs.push_back(std::move(job));
    }
    unsigned threads = tuning_.hash_threads ? tuning_.hash_threads
                                            : detail::OrderedHasher::default_threads(jobs.size());
    detail::OrderedHasher hasher(std::move(jobs), threads);

    std::vector<Item> todo;
    const std::size_t n = visits.size();
    for (std::size_t i = 1; i <= n; ++i) {
        const Visit& v = visits[i - 1];
        if (i % 25 == 0 || i == n) log(texts::fill(texts::VERIFY_COUNT, i, n));
        if (v.local.empty()) {
            log(texts::ILLEGAL_PATH + v.rel);
            continue;
        }
        ManifestEntry meta = read_entry(v.rel, *v.value);
        if (!meta.sha256.empty() && hasher.matches(i - 1)) continue;
        // The version the player holds picks its published patch.
        if (!meta.patches.empty() && !hasher.digest(i - 1).empty())
            local_digests_[v.local] = hasher.digest(i - 1);
        total += meta.size;
        todo.push_back(Item{v.rel, std::move(meta), v.local});
    }
    return todo;
}

void WorkerSteps::_update(const std::vector<Item>& todo) {
    std::uint64_t completed = 0;
    std::vector<const Item*> failed;
    std::vector<std::string> skipped;
    // With one server, one connection at a time; with more, the mirrors'
    // bandwidths add up.
    const std::size_t lanes = std::min(mirrors_->usable(), todo.size());
    if (lanes > 1) {
        _spread(todo, lanes, completed, failed, skipped);
    } else {
        for (std::size_t idx = 1; idx <= todo.size(); ++idx) {
            const Item& item = todo[idx - 1];
            log(texts::fill(texts::DOWNLOADING, item.rel, idx, todo.size()));
            try {
                completed += _download_one(item.rel, item.meta, item.local, completed);
            } catch (const std::exception&) {
                _note_failure(item, std::current_exception(), failed, skipped);
            }
        }
    }
    const std::string unfinished = failed.empty() ? "" : _retry(failed, completed, skipped);
    // Every rename of the run is on the disk before the run says it is over.
    renamed_.sync();
    if (!unfinished.empty()) {
        q_->put(ProgressMessage::error(unfinished));
        return;
    }
    if (!skipped.empty()) {
        status(texts::MOSTLY_DONE);
        log(texts::fill(texts::DONE_WITH_SKIPS, skipped.size()));
        q_->put(ProgressMessage::done_skips(skipped.size()));
        return;
    }
    status(texts::UPDATE_DONE);
    log(texts::fill(texts::UPDATED_FILES, todo.size()));
    q_->put(ProgressMessage::done());
}

void WorkerSteps::_note_failure(const Item& item, const std::exception_ptr& error,
                                std::vector<const Item*>& failed,
                                std::vector<std::string>& skipped) {
    try {
        std::rethrow_exception(error);
    } catch (const SkipMissing&) {
        log(texts::fill(texts::SKIPPED, item.rel));
        skipped.push_back(item.rel);
    } catch (const std::exception& e) {
        log(texts::fill(texts::FAILED_FOR_NOW, item.rel, e.what()));
        failed.push_back(&item);
    }
}

// The second try for the files that failed once: the text of the run's error
// when some still fail, empty when none does.
std::string WorkerSteps::_retry(const std::vector<const Item*>& failed, std::uint64_t& completed,
                                std::vector<std::string>& skipped) {
    status(texts::fill(texts::RETRYING_FILES, failed.size()));
    std::vector<std::string> still;
    std::vector<std::string> in_use;  // held open by another program
    for (const Item* item : failed) {
        log(texts::RETRY + item->rel);
        try {
            completed += _download_one(item->rel, item->meta, item->local, completed);
        } catch (const SkipMissing&) {
            skipped.push_back(item->rel);
        } catch (const std::exception& e) {
            log(texts::fill(texts::STILL_FAILING, item->rel, e.what()));
            (dynamic_cast<const FileInUse*>(&e) ? in_use : still).push_back(item->rel);
        }
    }
    if (still.empty() && in_use.empty()) return {};
    // A file held open is the player's to free: that comes first, and the
    // files the network failed follow in the same record.
    std::string error;
    if (!in_use.empty()) {
        const std::string more = in_use.size() > 6 ? texts::MORE_NAMES : "";
        error = texts::fill(texts::FILES_IN_USE, in_use.size(), name_list(in_use) + more);
    }
    if (!still.empty()) {
        if (!error.empty()) error += "\n";
        error += texts::fill(texts::FILES_UNFINISHED, still.size(), name_list(still));
    }
    return error;
}

}  // namespace detail
}  // namespace corvath::core
