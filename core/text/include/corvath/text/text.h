// Small text helpers shared by the HTTP layer and the engine. Byte-wise and
// independent of the C locale (the launcher's toolkit sets one from the
// environment, which must not change how a header or a key is read).
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvath::text {

// ASCII white space: space, tab, line feed, vertical tab, form feed and
// carriage return.
inline constexpr std::string_view SPACE = " \t\n\v\f\r";

// `s` without leading and trailing white space.
// `s` as a non-negative whole number in decimal: digits only, nothing
// before or after them, and small enough for 64 bits.
inline std::optional<std::uint64_t> whole_number(std::string_view s) {
    std::uint64_t n = 0;
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, n);
    if (s.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return n;
}

inline std::string_view trim(std::string_view s) {
    const std::size_t first = s.find_first_not_of(SPACE);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(SPACE) - first + 1);
}

// `s` with A-Z turned into a-z; every other byte unchanged.
inline std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Bytes of the well-formed UTF-8 sequence that starts at `s[i]`, 1 to 4; 0
// when none starts there: a continuation byte, a lead byte that UTF-8 never
// uses, an overlong form, a surrogate, a code point above U+10FFFF or a
// sequence cut short.
inline std::size_t utf8_length_at(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return 1;
    const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (len == 0 || c < 0xC2 || c > 0xF4 || len > s.size() - i) return 0;
    // The second byte's range rules out overlong forms, surrogates and code
    // points above U+10FFFF.
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    if ((c == 0xE0 && b1 < 0xA0) || (c == 0xED && b1 > 0x9F) || (c == 0xF0 && b1 < 0x90) ||
        (c == 0xF4 && b1 > 0x8F))
        return 0;
    for (std::size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return len;
}

// The number of code points of strict UTF-8 text (a Chinese character counts
// one); nothing for text that is not UTF-8, which no count describes.
inline std::optional<std::size_t> code_points(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++count) {
        const std::size_t len = utf8_length_at(s, i);
        if (len == 0) return std::nullopt;
        i += len;
    }
    return count;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF and
// no sequence cut short.
inline bool is_utf8(std::string_view s) { return code_points(s).has_value(); }

// The first `n` code points of `s`, never splitting a character. A byte that
// starts no well-formed sequence counts as one, as a decoder shows it as one
// replacement character.
inline std::string first_code_points(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t count = 0; i < s.size() && count < n; ++count)
        i += std::max<std::size_t>(utf8_length_at(s, i), 1);
    return std::string(s.substr(0, i));
}

// What follows the last "/" or "\" of a relative path: the file's name.
inline std::string_view last_component(std::string_view rel) {
    const std::size_t slash = rel.find_last_of("/\\");
    return slash == std::string_view::npos ? rel : rel.substr(slash + 1);
}

// `path` fit to stand in a URL's path: every byte that a URL path segment
// cannot carry as it stands (space, "#", "?", "%", controls, non-ASCII and
// the like) becomes "%" and two upper-case hexadecimal digits. Letters,
// digits, "-._~!$&'()*+,;=:@" and the separators "/" and "\" stay, so a path
// that is URL-safe already comes back byte for byte.
inline std::string escape_url_path(std::string_view path) {
    static constexpr std::string_view KEEP = "-._~!$&'()*+,;=:@/\\";
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum || (c != 0 && KEEP.find(ch) != std::string_view::npos)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 15]);
        }
    }
    return out;
}

}  // namespace corvath::text
