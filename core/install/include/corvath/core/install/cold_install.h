// The full-client install: download the client archive with resume, test it,
// unpack it into the client root and hand over to the update check. With
// keys, the archive must also match the size and SHA-256 of a statement that
// one of them signed, or it is deleted before it is tested.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvath/core/base/constants.h"
#include "corvath/core/base/download_meter.h"
#include "corvath/core/base/mirror_list.h"
#include "corvath/core/base/progress.h"
#include "corvath/core/base/reserved_names.h"
#include "corvath/core/base/room.h"
#include "corvath/core/base/sleeper.h"
#include "corvath/core/sign/archive_statement.h"
#include "corvath/core/sign/signature.h"

namespace corvath::net {
struct Request;
class RateLimit;
}  // namespace corvath::net

namespace corvath::core {

namespace detail {
class SignedDownload;
}

// Knobs for tests and tools; the launcher uses the defaults.
struct InstallTuning {
    Sleeper sleeper = real_sleeper();
    double connect_timeout = NET_TIMEOUT;
    // Seconds without a byte before a transfer counts as broken.
    double wait_timeout = NET_TIMEOUT;
    // Seconds the whole fetch of the archive's statement may take; past it
    // the fetch is a failed attempt.
    double statement_deadline = MANIFEST_DEADLINE;
    // Further trusted certificates (PEM), for a download server of our own.
    std::string ca_file;
    // The proxy to go through ("http://host:port"); empty: the system's
    // settings (the proxy variables of the environment).
    std::string proxy;
    // Keys one of which must have signed the archive's statement
    // ("<archive URL>.sig": its size and SHA-256); none: the archive is
    // checked by its own CRC-32s only and no statement is asked for.
    sign::PublicKeys manifest_keys = sign::built_in_keys();
    // Measures the client's drive before the archive is written, and again
    // before it is unpacked.
    FreeSpace free_space = real_free_space();
    // More URLs of the same archive, each asked with its own host name: the
    // download goes on from the next one when one fails, and one whose bytes
    // the statement refuses is asked no more.
    std::vector<std::string> zip_mirrors = parse_mirror_list(settings::CLIENT_ZIP_MIRRORS);
    // The cap that the archive's download shares with every other transfer
    // given the same one; none: as fast as the line goes.
    std::shared_ptr<net::RateLimit> rate_limit;
    // The clock the download's rate and time left are measured by.
    DownloadMeter::Now meter_clock = DownloadMeter::Clock::now;
};

// The request for the archive: made for `host`, connected to the address that
// `zip_url` names. Setting only a Host header would leave TLS checking the
// certificate against the address, and a redirect would drop the header.
// Through a proxy (`proxied`) an http:// URL is left as it is: the proxy gets
// an ordinary request for it, with the Host header naming `host`, since a
// mapped address would make libcurl ask for a tunnel to port 80, which
// proxies refuse. https:// keeps the mapping and its tunnel.
struct ArchiveTarget {
    std::string url;         // zip_url with its host replaced by `host`
    std::string connect_to;  // libcurl CONNECT_TO entry; empty when not needed
};
ArchiveTarget archive_target(const std::string& zip_url, const std::string& host, bool proxied);

// A request to the download server for `url` (the archive, or its statement
// beside it): made for CLIENT_ZIP_HOST and sent the way the archive is, so
// the statement comes by the same road, with the time-outs and trust of
// `tuning`.
net::Request archive_request(const std::string& url, const InstallTuning& tuning);

class ColdInstallWorker {
public:
    // Nothing runs yet. The worker keeps its share of `q` for as long as it,
    // or a thread it started, may put records.
    ColdInstallWorker(std::string zip_url, std::string dest_root, std::shared_ptr<ProgressQueue> q,
                      InstallTuning tuning = {});

    // Runs run() on a detached thread that does not keep the program alive.
    // The thread owns a copy of the worker, its share of the queue included,
    // so this object may go away meanwhile. The handle expires when the
    // thread has finished; it keeps nothing alive.
    std::weak_ptr<const void> start();
    // The whole install; puts "cold_done" or exactly one "error".
    void run();

private:
    friend struct ColdInstallProbe;  // tests reach the steps directly

    // A "status" and a "detail" record.
    void status(const std::string& t);
    void log(const std::string& t);
    // dest_root/_corvath_client.zip; its partial file adds ".part".
    std::string archive_path() const;

    void _run();
    // With `expected`, the download is held to the archive's statement; one
    // that differs is deleted, the archive at its final path included.
    void _download_big(const std::string& part, detail::SignedDownload* expected = nullptr);
    void _extract(const std::string& zpath);

    // Up to ZIP_RETRIES calls of `attempt` with notices and pauses between
    // them; an ArchiveMismatch ends them at once.
    void _retrying(const std::function<void()>& attempt);
    // "<zip_url>.sig", fetched like the archive and verified; throws
    // SignatureInvalid when it cannot be had or is not signed by a key.
    sign::ArchiveStatement _fetch_statement();
    // One round over the archive's URLs, from the one that served last,
    // each asked once until one brings the rest of the archive.
    void _from_mirrors(const std::string& part, detail::SignedDownload* expected);
    // The archive's URL number `at` (0: zip_url) and its request.
    std::string _zip_url(std::size_t at) const;
    net::Request _zip_request(std::size_t at) const;
    void _attempt(std::size_t at, const std::string& part, detail::SignedDownload* expected);
    // Deletes the partial file, its validator and the archive.
    void _discard(const std::string& part);
    void _test(const std::string& zpath);
    bool _test_left_archive(const std::string& zpath, const sign::ArchiveStatement* expected);
    void _finish(const std::string& zpath);
    // Throws NoRoom when the archive of `full` bytes, `have` of them here
    // already, does not fit with its unpacking.
    void _ensure_room_for(std::uint64_t full, std::uint64_t have);

    std::string zip_url_;
    std::string dest_root_;
    std::shared_ptr<ProgressQueue> q_;
    InstallTuning tuning_;
    // The archive's mirrors during the install: those whose bytes the
    // statement refused, the one that served last, and those whose bytes
    // the partial file holds (unknown when it holds bytes of an earlier run).
    std::vector<bool> zip_dropped_;
    std::size_t zip_at_ = 0;
    std::vector<std::size_t> zip_sources_;
    bool zip_unknown_source_ = false;
    DownloadMeter meter_;  // the archive's bytes, rate and time left
};

}  // namespace corvath::core
