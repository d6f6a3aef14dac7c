// One file brought by the published patch from the version the player holds:
// the patch is fetched in one request into a file of its own beside the
// target, and only once its length and digest match the signed manifest is
// it decoded, with the old copy mapped as its reference, into the partial
// file: the decompressor never reads a byte the manifest does not vouch for.
// The old copy is only read, and the new file's digest decides as for any
// download. Whatever goes wrong with the patch (absent, damaged, of the wrong
// digest, decoding to other bytes) drops what it wrote and leaves the file to
// the next method, with the reason in a "method" record. A full disk or a
// fault of the program's own takes the way a download's failure takes.
#include <algorithm>
#include <filesystem>

#include "background_sha256.h"
#include "corvath/core/base/constants.h"
#include "corvath/core/base/out_file.h"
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
// Appended to the target's name, then PARTIAL_SUFFIX: the patch while it is
// fetched and decoded, under one of the engine's own names.
constexpr const char* PATCH_FILE_SUFFIX = ".zpatch";

const PatchRef* patch_from(const ManifestEntry& meta, const std::string& old_sha256) {
    for (const PatchRef& p : meta.patches)
        if (p.from == old_sha256) return &p;
    return nullptr;
}

// Removes the fetched patch however its use ends.
struct RemovedAtEnd {
    const PartialFile& file;
    ~RemovedAtEnd() { file.remove(); }
};

// Fetches the patch whole into `to`; throws PatchUnusable unless it has
// exactly the listed length and digest.
void fetch_checked(const net::Request& req, const PatchRef& ref, const fs::path& to) {
    OutFile out(to, OutFile::Mode::truncate);
    Sha256Stream sha;
    std::uint64_t received = 0;
    try {
        net::fetch(req, [&](const char* data, std::size_t n) {
            if ((received += n) > ref.size) throw PatchUnusable("longer than listed");
            sha.update(data, n);
            out.write(data, n);
        });
    } catch (const net::Error& e) {
        throw PatchUnusable(std::string("not fetched: ") + e.what());
    }
    // Read back at once and dropped after: its loss to a power cut costs
    // nothing.
    out.close(OutFile::Flush::left_to_system);
    if (received != ref.size) throw PatchUnusable("shorter than listed");
    if (sha.hex() != ref.sha256) throw PatchUnusable("wrong digest");
}

// Decodes the checked patch at `patch` against `old`, a piece at a time.
void decode(const fs::path& patch, const platform::MappedFile& old, std::uint64_t new_size,
            const PatchDecoder::Sink& sink) {
    const platform::MappedFile bytes(patch);
    PatchDecoder decoder(old.data(), old.size(), new_size, sink);
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    for (std::uint64_t at = 0; at < bytes.size(); at += CHUNK)
        decoder.feed(data + at,
                     static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK, bytes.size() - at)));
    decoder.finish();
}

}  // namespace

std::uint64_t detail::WorkerSteps::_patch_size(const ManifestEntry& meta,
                                               const std::string& local) const {
    const auto held = local_digests_.find(local);
    if (held == local_digests_.end()) return 0;
    const PatchRef* ref = patch_from(meta, held->second);
    return ref ? ref->size : 0;
}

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
    const PartialFile patch = partial_of(local + PATCH_FILE_SUFFIX);
    const RemovedAtEnd patch_removed{patch};
    try {
        made_folders_->check(part.path());
        fetch_checked(patch_request(patch_url(_method_base(), ref->from, meta.sha256), tuning_),
                      *ref, patch.path());
        std::unique_ptr<platform::MappedFile> old;
        try {
            old = std::make_unique<platform::MappedFile>(utf8_path(local));
        } catch (const std::system_error& e) {
            throw PatchUnusable(std::string("the old copy cannot be read: ") + e.what());
        }
        BackgroundSha256& sha = _hasher();
        sha.reset();
        part.open(false, completed_base, meter_);
        decode(patch.path(), *old, meta.size, [&](const char* data, std::size_t n) {
            sha.update(data, n);
            part.write(data, n);
        });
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
