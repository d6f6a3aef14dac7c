#include "corvath/core/install/archive.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "corvath/core/base/constants.h"
#include "corvath/core/base/made_folders.h"
#include "corvath/core/base/out_file.h"
#include "corvath/core/base/paths.h"
#include "corvath/core/base/reserved_names.h"
#include "corvath/core/base/utf8_path.h"
#include "corvath/platform/replace_file.h"
#include "member_test.h"
#include "zip_reader.h"

namespace corvath::core {

namespace {

constexpr std::uint64_t STATUS_EVERY = 15;
// A second reader keeps a second copy of the central directory in libzip;
// past this many members (a few megabytes of directory) the test reads alone.
constexpr std::size_t HELPER_MEMBER_LIMIT = 16384;

// The file members' indices, in central-directory order.
std::vector<std::size_t> file_members(const detail::ZipReader& zip) {
    std::vector<std::size_t> files;
    for (std::size_t i = 0; i < zip.size(); ++i)
        if (!zip.is_dir(i)) files.push_back(i);
    return files;
}

// member_prefix over the names as they are decoded, without holding them all.
std::string prefix_of(const detail::ZipReader& zip, const std::vector<std::size_t>& files) {
    std::set<std::string> tops;
    for (std::size_t i : files) {
        const std::string name = zip.name(i);
        auto slash = name.find('/');
        if (slash != std::string::npos && tops.insert(name.substr(0, slash)).second &&
            tops.size() > 1)
            return {};
    }
    return tops.size() == 1 ? *tops.begin() + "/" : std::string();
}

// Where the member of relative name `rel` is written, or nothing when it is
// not ours to write: a name that climbs out, names the root, or is one of the
// engine's own. Measuring and unpacking skip the same members.
std::optional<std::string> member_target(const std::string& dest_root, const std::string& rel) {
    try {
        return client_file_path(dest_root, rel);
    } catch (const PathError&) {
        return std::nullopt;
    }
}

// The member is written under a temporary name (EXTRACT_SUFFIX, not the
// update check's ".part") and renamed over the target when whole, so an end
// of the program at any moment (a kill, a full disk) leaves the target as it
// was or complete, never half-written. Neither its data nor its rename is
// waited for on the disk: a member that a power cut empties or takes back
// fails its digest in the update check that follows every install and every
// start, and is fetched again; waiting on each of thousands of members would
// more than double the time of the unpacking.
void write_member(detail::ZipReader& zip, std::size_t i, const std::string& target,
                  std::vector<char>& buf, MadeFolders& folders) {
    std::filesystem::path path = utf8_path(target);
    std::filesystem::path temp = utf8_path(target + EXTRACT_SUFFIX);
    folders.create(path.parent_path());
    try {
        folders.check(temp);
        OutFile out(temp, OutFile::Mode::truncate);
        zip.read_member(i, buf, [&](const char* data, std::size_t n) { out.write(data, n); });
        out.close(OutFile::Flush::left_to_system);
        folders.check(temp);
        platform::replace_file_unsynced(temp, path);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw;
    }
}

// Members are taken in central-directory order by whichever reader is free.
// A failure stops the taking of later members; every earlier one has been
// taken already and finishes, so the failure reported is that of the first bad
// member, as a single reader would find it.
class MemberTest {
public:
    explicit MemberTest(std::size_t count) : stop_at_(count) {}

    void run(detail::ZipReader& zip, std::vector<char>& buf) {
        for (;;) {
            std::size_t i = next_.fetch_add(1);
            if (i >= stop_at_.load()) return;
            try {
                if (!zip.local_header_consistent(i)) throw ArchiveCorrupt(zip.name(i));
                zip.read_member(i, buf, [](const char*, std::size_t) {});
            } catch (...) {
                record(i, std::current_exception());
            }
        }
    }

    void rethrow_first_failure() const {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    void record(std::size_t i, std::exception_ptr e) {
        std::lock_guard lock(mutex_);
        if (i >= first_failed_) return;
        first_failed_ = i;
        failure_ = std::move(e);
        stop_at_.store(i);
    }

    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> stop_at_;
    std::mutex mutex_;
    std::size_t first_failed_ = SIZE_MAX;
    std::exception_ptr failure_;
};

}  // namespace

std::string member_prefix(const std::vector<std::string>& file_names) {
    std::set<std::string> tops;
    for (const auto& name : file_names) {
        auto slash = name.find('/');
        if (slash != std::string::npos) tops.insert(name.substr(0, slash));
    }
    return tops.size() == 1 ? *tops.begin() + "/" : std::string();
}

std::string relative_name(const std::string& name, const std::string& prefix) {
    if (!prefix.empty() && name.starts_with(prefix)) return name.substr(prefix.size());
    return name;
}

void test_archive(const std::string& zpath) {
    // Two readers share the work; together they hold one piece of CHUNK bytes.
    detail::test_members(zpath, CHUNK - CHUNK / 2, CHUNK / 2);
}

namespace detail {

void test_members(const std::string& zpath, std::size_t piece, std::size_t helper_piece) {
    std::error_code ec;
    // libzip takes an empty file for an empty archive; for a download it is
    // simply nothing.
    if (std::filesystem::file_size(utf8_path(zpath), ec) == 0 && !ec) throw ArchiveUnreadable();
    ZipReader first(zpath);
    MemberTest test(first.size());
    // Everything that can fail is had before the helper starts; the helper
    // is joined on every path, a failure on this thread included.
    std::vector<char> buf(piece);
    if (first.size() > HELPER_MEMBER_LIMIT) {
        test.run(first, buf);
    } else {
        ZipReader second(zpath);
        std::vector<char> helper_buf(helper_piece);
        std::jthread helper([&] { test.run(second, helper_buf); });
        test.run(first, buf);
    }
    test.rethrow_first_failure();
}

}  // namespace detail

std::uint64_t room_to_extract(const std::string& zpath, const std::string& dest_root) {
    detail::ZipReader zip(zpath);
    const std::vector<std::size_t> files = file_members(zip);
    const std::string prefix = prefix_of(zip, files);
    std::int64_t added = 0;
    std::int64_t peak = 0;
    for (std::size_t i : files) {
        const std::optional<std::string> target =
            member_target(dest_root, relative_name(zip.name(i), prefix));
        if (!target) continue;
        added += static_cast<std::int64_t>(zip.unpacked_size(i));
        peak = std::max(peak, added);
        std::error_code ec;
        const std::uintmax_t old = std::filesystem::file_size(utf8_path(*target), ec);
        if (!ec) added -= static_cast<std::int64_t>(old);
    }
    return static_cast<std::uint64_t>(peak);
}

void extract_archive(const std::string& zpath, const std::string& dest_root, ProgressQueue& q) {
    detail::ZipReader zip(zpath);
    const std::vector<std::size_t> files = file_members(zip);
    const std::string prefix = prefix_of(zip, files);

    const std::uint64_t total = files.size();
    q.put(ProgressMessage::total(std::max<std::uint64_t>(total, 1)));
    std::vector<char> buf(CHUNK);
    MadeFolders folders;
    std::uint64_t count = 0;
    for (std::size_t i : files) {
        const std::string rel = relative_name(zip.name(i), prefix);
        const std::optional<std::string> target = member_target(dest_root, rel);
        if (!target) continue;
        write_member(zip, i, *target, buf, folders);
        q.put(ProgressMessage::progress(++count));
        if (count % STATUS_EVERY == 0 || count == total) {
            q.put(ProgressMessage::status("正在解压客户端… " + std::to_string(count) + "/" +
                                          std::to_string(total)));
            q.put(ProgressMessage::detail(rel));
        }
    }
}

}  // namespace corvath::core
