/*
 * Turns the body of the patch manifest into checked values: parse_manifest yields the JSON
 * document, the top-level readers each take one member out of it, and read_entry builds a
 * ManifestEntry from one value under "files". No state is kept between calls, so once the body is
 * parsed the readers can run in any order. How bad input ends depends on the member: an
 * undecodable body, a misshapen "files" or entry, and a malformed "serial", "channel" or "expires"
 * throw three different exception types, while unusable "mirrors" and "delta" members are left out
 * without an error.
 */
#include "manifest.h"

#include <cmath>
#include <limits>

#include "corvath/core/base/mirror_list.h"
#include "corvath/text/text.h"
#include "corvath/text/utc_time.h"
#include "update_texts.h"

namespace corvath::core {

namespace {

bool is_empty_value(const nlohmann::json& v) {
    if (v.is_null()) return true;
    if (v.is_boolean()) return !v.get<bool>();
    if (v.is_number()) return v == 0;
    if (v.is_string()) return v.get_ref<const std::string&>().empty();
    if (v.is_array() || v.is_object()) return v.empty();
    return false;
}

// A negative integer or true matches no branch and reaches the throw, while null, false and ""
// count as 0.
std::uint64_t read_size(const std::string& key, const nlohmann::json& size) {
    if (is_empty_value(size)) return 0;
    if (size.is_number_unsigned()) return size.get<std::uint64_t>();
    if (size.is_number_float()) {
        double d = size.get<double>();
        // The bound stays below 2^64 (about 1.845e19), so the cast is always defined. 1024.0 reads
        // as 1024; 10.5 falls through to the throw.
        if (d >= 0 && d < 1.8e19 && std::floor(d) == d) return static_cast<std::uint64_t>(d);
    } else if (size.is_string()) {
        const auto& s = size.get_ref<const std::string&>();
        // Nineteen digits reach at most 9999999999999999999, which fits in 64 bits, so stoull
        // cannot overflow. Any twenty-digit string is refused, even one that would fit.
        if (s.size() <= 19 && s.find_first_not_of("0123456789") == std::string::npos)
            return std::stoull(s);
    }
    throw ManifestShapeError("清单条目 " + key + " 的 size 不是整数: " + size.dump());
}

bool is_lower_hex_digest(const std::string& s) {
    return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

nlohmann::json parse_manifest(std::string_view body) {
    if (!text::is_utf8(body)) throw ManifestDecodeError("manifest is not UTF-8 text");
    // The JSON reader would quietly skip a byte-order mark; the format has none.
    if (body.substr(0, 3) == "\xEF\xBB\xBF")
        throw ManifestDecodeError("manifest starts with a byte-order mark");
    try {
        return nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        // parse_error, and out_of_range for a number no double can hold
        // ("1E527353"): either way the reader cannot take this body.
        throw ManifestDecodeError(std::string("manifest is not valid JSON: ") + e.what());
    }
}

nlohmann::json manifest_files(const nlohmann::json& manifest) {
    if (!manifest.is_object()) throw ManifestShapeError("清单不是 JSON 对象");
    auto it = manifest.find("files");
    // This test must come before the object check, or an empty [] would throw instead of counting
    // as no files.
    if (it == manifest.end() || is_empty_value(*it)) return nullptr;
    if (!it->is_object()) throw ManifestShapeError("清单的 files 不是 JSON 对象");
    return *it;
}

std::uint64_t manifest_serial(const nlohmann::json& manifest) {
    if (!manifest.is_object()) return 0;
    auto serial = manifest.find("serial");
    if (serial == manifest.end()) return 0;
    // The parser stores 5 as unsigned but 5.0 as a float and -1 as signed, so the last two are
    // refused, as is an explicit null.
    if (!serial->is_number_unsigned())
        throw ManifestRefused(texts::fill(texts::SERIAL_MALFORMED, serial->dump()));
    return serial->get<std::uint64_t>();
}

std::vector<std::string> manifest_mirrors(const nlohmann::json& manifest) {
    std::vector<std::string> urls;
    // find gives end() on a JSON value that is not an object, so no separate check is needed here.
    const auto it = manifest.find("mirrors");
    if (it == manifest.end() || !it->is_array()) return urls;
    for (const auto& url : *it) {
        if (!url.is_string()) continue;
        // One entry at a time, so that a comma inside it cannot add a URL.
        std::string one = url.get<std::string>();
        if (one.find(',') != std::string::npos) continue;
        add_mirrors(urls, parse_mirror_list(one));
    }
    return urls;
}

std::string manifest_channel(const nlohmann::json& manifest) {
    if (!manifest.is_object()) return {};
    auto channel = manifest.find("channel");
    if (channel == manifest.end()) return {};
    if (!channel->is_string())
        throw ManifestRefused(texts::fill(texts::CHANNEL_MALFORMED, channel->dump()));
    return channel->get<std::string>();
}

std::optional<std::chrono::sys_seconds> manifest_expires(const nlohmann::json& manifest) {
    if (!manifest.is_object()) return std::nullopt;
    auto expires = manifest.find("expires");
    if (expires == manifest.end()) return std::nullopt;
    // Stays empty both for a value that is not a string and for text that does not parse, so one
    // throw serves both.
    std::optional<std::chrono::sys_seconds> when;
    if (expires->is_string()) when = text::parse_utc(expires->get_ref<const std::string&>());
    if (!when) throw ManifestRefused(texts::fill(texts::EXPIRES_MALFORMED, expires->dump()));
    return when;
}

std::optional<DeltaRef> read_delta_ref(const nlohmann::json& value) {
    const auto d = value.find("delta");
    if (d == value.end() || !d->is_object()) return std::nullopt;
    const auto sha = d->find("sha256");
    const auto size = d->find("size");
    const auto block = d->find("block");
    // The types are checked before get, which would throw on a wrong type or silently convert a
    // negative number.
    if (sha == d->end() || !sha->is_string() || size == d->end() || !size->is_number_unsigned() ||
        block == d->end() || !block->is_number_unsigned())
        return std::nullopt;
    DeltaRef ref{sha->get<std::string>(), size->get<std::uint64_t>(), 0};
    const std::uint64_t b = block->get<std::uint64_t>();
    // The block is checked at 64 bits before it is narrowed: 4294971392 cast first would pass as
    // 4096.
    if (!is_lower_hex_digest(ref.sha256) || !valid_delta_block(b)) return std::nullopt;
    ref.block = static_cast<std::uint32_t>(b);
    return ref;
}

ManifestEntry read_entry(const std::string& key, const nlohmann::json& value) {
    if (!value.is_object()) throw ManifestShapeError("清单条目 " + key + " 不是 JSON 对象");
    ManifestEntry entry;
    if (auto sha = value.find("sha256"); sha != value.end() && !is_empty_value(*sha))
        // A digest of another type can never equal a computed one; keep its
        // text so the check fails visibly instead of being skipped.
        entry.sha256 = sha->is_string() ? sha->get<std::string>() : sha->dump();
    // A "size" of null gives 0 with size_given set, so the download refuses the first body byte;
    // leaving the member out sets no cap.
    if (auto size = value.find("size"); size != value.end()) {
        entry.size = read_size(key, *size);
        entry.size_given = true;
    }
    // The table is named by the file's digest: without a proper one, none.
    if (is_lower_hex_digest(entry.sha256)) {
        entry.delta = read_delta_ref(value);
        entry.patches = read_patch_refs(value);
    }
    return entry;
}

}  // namespace corvath::core
