// The update worker's steps, kept out of its public header: the manifest
// fetch, the check pass, the download passes and one file's download. The
// tests reach the steps through WorkerProbe.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvath/core/base/progress.h"
#include "corvath/core/update/worker.h"
#include "manifest.h"

namespace corvath::core {

// The patch server answered 403, 404 or 410: the file is absent there and not
// needed to play.
class SkipMissing : public std::runtime_error {
public:
    SkipMissing(const std::string& rel, long status);
};

struct WorkerProbe;

namespace detail {

class WorkerSteps {
public:
    WorkerSteps(std::string base_url, std::string client_root, std::shared_ptr<ProgressQueue> q,
                WorkerTuning tuning);

    // The whole check and update; puts exactly one terminal record.
    void run();

    void log(const std::string& t);
    void status(const std::string& t);

    const std::string& base_url() const { return base_url_; }
    const std::string& client_root() const { return client_root_; }

private:
    friend struct core::WorkerProbe;  // tests reach the steps directly

    struct Item;
    nlohmann::json _fetch_manifest();
    nlohmann::json _accept_signed(const std::string& body, const std::string& sig_url);
    void _run();
    std::uint64_t _download_one(const std::string& rel, const ManifestEntry& meta,
                                const std::string& local, std::uint64_t completed_base);

    std::vector<Item> _check(const nlohmann::json& files, std::uint64_t& total);
    void _update(const std::vector<Item>& todo);
    bool _retry(const std::vector<const Item*>& failed, std::uint64_t& completed,
                std::vector<std::string>& skipped);
    std::uint64_t _attempt(const std::string& url, const ManifestEntry& meta,
                           const std::string& local, std::uint64_t completed_base, bool revalidate);
    // Rebuilds the file from its older copy with the entry's delta data;
    // false when that cannot be done, and the file is to be downloaded.
    bool _rebuild(const std::string& rel, const ManifestEntry& meta, const std::string& local,
                  std::uint64_t completed_base);
    bool _finish_whole_partial(const ManifestEntry& meta, const std::string& local);
    void _pause(double seconds);

    std::string base_url_;
    std::string client_root_;
    std::shared_ptr<ProgressQueue> q_;
    WorkerTuning tuning_;
};

}  // namespace detail
}  // namespace corvath::core
