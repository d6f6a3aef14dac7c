// The update worker's steps, kept out of its public header: the manifest
// fetch, the check pass, the download passes and one file's download. The
// tests reach the steps through WorkerProbe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvath/core/base/made_folders.h"
#include "corvath/core/base/partial_file.h"
#include "corvath/core/base/progress.h"
#include "corvath/core/update/worker.h"
#include "corvath/platform/replace_file.h"
#include "manifest.h"
#include "mirror_set.h"

namespace corvath::core {

// The patch server answered 403, 404 or 410: the file is absent there and not
// needed to play.
class SkipMissing : public std::runtime_error {
public:
    SkipMissing(const std::string& rel, long status);
};

// Another program (the running game, an antivirus scan) held the target open
// for longer than the rename waits. The new file stays whole in its partial
// file, so the next try needs no download.
class FileInUse : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct WorkerProbe;

namespace detail {

class BackgroundSha256;

// The partial file that a download or a rebuild of `local` writes, beside it.
PartialFile partial_of(const std::string& local);
// What a download of `local` goes on from: its partial file's length, or 0
// when that is longer than the file's `size` and is to be dropped.
std::uint64_t resumable_length(const std::string& local, std::uint64_t size);
// Closes and deletes a partial file that may hold wrong bytes, so that the
// next method starts the file over rather than resume after them; a failure
// of the close is let pass, the file goes all the same.
void drop_partial(PartialFile& part);

class WorkerSteps {
public:
    WorkerSteps(std::string base_url, std::string client_root, std::shared_ptr<ProgressQueue> q,
                WorkerTuning tuning);
    // A copy has the same fields and no hasher of its own yet.
    WorkerSteps(const WorkerSteps& other);
    WorkerSteps& operator=(const WorkerSteps&) = delete;
    ~WorkerSteps();

    // The whole check and update; puts exactly one terminal record.
    void run();

private:
    friend struct core::WorkerProbe;  // tests reach the steps directly

    // A "detail" and a "status" record.
    void log(const std::string& t);
    void status(const std::string& t);
    // "method" records, for a file that had more than one way to come: what
    // the way named `method` fetched when it brought the file, or why it was
    // given up for the next.
    void _method_done(const std::string& rel, std::string_view method, std::uint64_t fetched,
                      std::uint64_t size);
    void _method_given_up(const std::string& rel, std::string_view method, std::string_view reason);

    struct Item;
    nlohmann::json _fetch_manifest();
    nlohmann::json _manifest_from(const std::string& base);
    nlohmann::json _accept_signed(const std::string& body, const std::string& sig_url);
    void _check_channel_and_expiry(const nlohmann::json& manifest) const;
    void _run();
    std::uint64_t _download_one(const std::string& rel, const ManifestEntry& meta,
                                const std::string& local, std::uint64_t completed_base);

    std::vector<Item> _check(const nlohmann::json& files, std::uint64_t& total);
    void _ensure_room(const std::vector<Item>& todo);
    void _update(const std::vector<Item>& todo);
    // Why a file of the first pass did not come: skipped or failed for now.
    void _note_failure(const Item& item, const std::exception_ptr& error,
                       std::vector<const Item*>& failed, std::vector<std::string>& skipped);
    // The first pass with one download in flight per mirror that serves
    // (spread_downloads.cpp).
    struct Flight;
    void _spread(const std::vector<Item>& todo, std::size_t lanes, std::uint64_t& completed,
                 std::vector<const Item*>& failed, std::vector<std::string>& skipped);
    void _launch(Flight& flight, const Item& item, Sleeper sleeper);
    // A copy for another thread: it shares the mirrors, puts its records on
    // `q` and leaves the rename of each file it brings to this one.
    std::unique_ptr<WorkerSteps> _helper(std::shared_ptr<ProgressQueue> q) const;
    std::string _retry(const std::vector<const Item*>& failed, std::uint64_t& completed,
                       std::vector<std::string>& skipped);
    struct Round;
    std::uint64_t _from_mirrors(const std::string& rel, const ManifestEntry& meta,
                                const std::string& local, std::uint64_t completed_base,
                                Round& round);
    std::uint64_t _attempt(std::size_t mirror, const std::string& rel, const ManifestEntry& meta,
                           const std::string& local, std::uint64_t completed_base, Round& round);
    // The base URL of the mirror to ask now, for the ways that fetch a file
    // in pieces: the fastest that still serves.
    const std::string& _method_base() const;
    // The ladder of methods below the whole download (method_ladder.cpp):
    // true when one of them brought the file into place.
    bool _by_cheaper_method(const std::string& rel, const ManifestEntry& meta,
                            const std::string& local, std::uint64_t completed_base);
    // Applies the published patch from the version the player holds; false
    // when there is none or it cannot serve, and the next method is to try.
    bool _apply_patch(const std::string& rel, const ManifestEntry& meta, const std::string& local,
                      std::uint64_t completed_base);
    // The size of the published patch from the version held at `local`; 0
    // when there is none. The patch lies beside the file while it is decoded.
    std::uint64_t _patch_size(const ManifestEntry& meta, const std::string& local) const;
    // Rebuilds the file from its older copy with the entry's delta data;
    // false when that cannot be done, and the file is to be downloaded.
    bool _rebuild(const std::string& rel, const ManifestEntry& meta, const std::string& local,
                  std::uint64_t completed_base);
    bool _finish_whole_partial(const ManifestEntry& meta, const std::string& local);
    // Waits until the whole partial file of `local` is on the disk, then
    // renames it into place.
    void _flush_into_place(const std::string& local);
    void _put_in_place(const std::filesystem::path& part, const std::string& local);
    void _replace_running(const std::filesystem::path& part, const std::filesystem::path& target);
    void _pause(double seconds);
    BackgroundSha256& _hasher();

    std::string base_url_;
    std::string client_root_;
    // The base URL and the mirrors, with how each served so far in the run;
    // shared with the helpers that download at the same time.
    std::shared_ptr<MirrorSet> mirrors_;
    std::shared_ptr<ProgressQueue> q_;
    WorkerTuning tuning_;
    // Shared with the helpers, like the mirrors.
    std::shared_ptr<MadeFolders> made_folders_ = std::make_shared<MadeFolders>();
    // Every download of the run counts its bytes through this one, the
    // helpers' bytes too, by way of the worker's thread.
    DownloadMeter meter_;
    // The folders that files were renamed into: synced once each before the
    // run reports how it ended, not after every file.
    platform::FolderSync renamed_;
    // The digest the check pass found for each local file whose entry lists
    // patches, by its path.
    std::map<std::string, std::string> local_digests_;
    // The downloads' hasher and its thread: made by the first download, kept
    // across files (a fresh one would start a thread for every file), and
    // joined when the run ends or the steps go away, on an ordinary path of
    // the owning thread. Never a thread_local: its destructor would join at
    // thread exit, which MinGW runs after freeing the storage and MSVC
    // under the loader lock.
    std::unique_ptr<BackgroundSha256> sha_;
    // A helper's: the file it brought stays in its partial file, and the
    // owning steps put it in place (renames, the wait for a file in use and
    // replacing the running program happen on the worker's own thread).
    struct DueRename {
        std::filesystem::path part;
        std::string local;
    };
    bool defer_renames_ = false;
    std::optional<DueRename> due_;
};

// A file the check pass found to need its download.
struct WorkerSteps::Item {
    std::string rel;
    ManifestEntry meta;
    std::string local;
};

}  // namespace detail
}  // namespace corvath::core
