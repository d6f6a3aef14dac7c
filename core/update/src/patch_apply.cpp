// One file brought by the published patch from the version the player holds:
// the patch is fetched in one request and applied as it arrives, with the
// old copy mapped as its reference, into the partial file. The old copy is
// only read. The patch's digest and the new file's digest both decide;
// whatever goes wrong with the patch (absent, damaged, of the wrong digest,
// decoding to other bytes) drops the partial file and leaves the file to the
// next method, with the reason in a "method" record. A full disk or a fault
// of the program's own takes the way a download's failure takes.
#include <filesystem>

#include "background_sha256.h"
#include "corvath/core/base/sha256_stream.h"
#include "corvath/core/base/utf8_path.h"
#include "corvath/core/update/patch_format.h"
#include "corvath/net/http.h"
#include "corvath/platform/mapped_file.h"
#include "patch_request.h"
#include "worker_steps.h"

namespace corvath::core {

namespace fs = std::filesystem;

namespace {

constexpr const char* PATCH = "patch";

const PatchRef* patch_from(const ManifestEntry& meta, const std::string& old_sha256) {
    for (const PatchRef& p : meta.patches)
        if (p.from == old_sha256) return &p;
    return nullptr;
}

}  // namespace

bool detail::WorkerSteps::_apply_patch(const std::string& rel, const ManifestEntry& meta,
                                       const std::string& local, std::uint64_t completed_base) {
    if (meta.patches.empty() || meta.sha256.size() != 64) return false;
    const auto held = local_digests_.find(local);
    if (held == local_digests_.end()) return false;  // no old copy to patch
    const PatchRef* ref = patch_from(meta, held->second);
    if (!ref) {
        _method_given_up(rel, PATCH, "none from the version held here");
        return false;
    }
    PartialFile part = partial_of(local);
    std::error_code ec;
    if (part.length() > 0 || fs::exists(part.path(), ec)) {
        // A run stopped halfway: the next method resumes what is there.
        _method_given_up(rel, PATCH, "a partial file to resume");
        return false;
    }
    auto give_up = [&](const std::string& reason) {
        drop_partial(part);
        _method_given_up(rel, PATCH, reason);
        return false;
    };
    try {
        std::unique_ptr<platform::MappedFile> old;
        try {
            old = std::make_unique<platform::MappedFile>(utf8_path(local));
        } catch (const std::system_error& e) {
            throw PatchUnusable(std::string("the old copy cannot be read: ") + e.what());
        }
        BackgroundSha256& sha = _hasher();
        sha.reset();
        made_folders_.check(part.path());
        part.open(false, completed_base, *q_);
        PatchDecoder decoder(old->data(), old->size(), meta.size,
                             [&](const char* data, std::size_t n) {
                                 sha.update(data, n);
                                 part.write(data, n);
                             });
        Sha256Stream patch_sha;
        std::uint64_t received = 0;
        try {
            net::fetch(patch_request(patch_url(base_url_, ref->from, meta.sha256), tuning_),
                       [&](const char* data, std::size_t n) {
                           if ((received += n) > ref->size)
                               throw PatchUnusable("longer than listed");
                           patch_sha.update(data, n);
                           decoder.feed(data, n);
                       });
        } catch (const net::Error& e) {
            throw PatchUnusable(std::string("not fetched: ") + e.what());
        }
        if (received != ref->size) throw PatchUnusable("shorter than listed");
        if (patch_sha.hex() != ref->sha256) throw PatchUnusable("wrong digest");
        decoder.finish();
        part.close();
        old.reset();
        if (sha.hex() != meta.sha256) throw PatchUnusable("the patched file has the wrong digest");
    } catch (const PatchUnusable& e) {
        return give_up(e.what());
    } catch (...) {
        drop_partial(part);
        throw;
    }
    _method_done(rel, PATCH, ref->size, meta.size);
    _put_in_place(part.path(), local);
    return true;
}

}  // namespace corvath::core
