// updater.ini is read strictly: a file that is not exactly in the accepted
// form is treated as missing, so a half-edited file never points the
// launcher at a surprising server.
#include "corvath/core/base/ini.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "corvath/core/base/utf8_path.h"
#include "corvath/text/text.h"

namespace corvath::core {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r'; }

// The lines are views into `text`, which must outlive them. A final newline adds no empty line:
// "a\n" gives just "a", because the next start then equals the size.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = text.find('\n', i);
        if (j == std::string_view::npos) j = text.size();
        std::string_view line = text.substr(i, j - i);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        i = j + 1;
    }
    return lines;
}

// "%%" stands for one percent sign; any other percent sign is an error.
std::optional<std::string> unescape_percent(std::string_view v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '%') {
            out.push_back(v[i]);
            continue;
        }
        if (i + 1 < v.size() && v[i + 1] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        return std::nullopt;
    }
    return out;
}

std::size_t indent_of(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && is_blank(line[n])) ++n;
    return n;
}

// Value pieces of one key: continuation lines and kept blank lines.
struct PendingValue {
    std::string section;
    std::string key;
    std::vector<std::string> pieces;
};

}  // namespace

// Works in two passes: the first sorts lines into sections and gathers each key's raw pieces, the
// second joins, trims and unescapes them. Any breach of form gives up the whole text, so a caller
// gets either every value or none.
std::optional<IniFile> IniFile::parse(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF" || !text::is_utf8(text)) return std::nullopt;

    IniFile ini;
    std::string section;
    bool in_section = false;
    std::optional<PendingValue> pending;
    std::size_t key_indent = 0;
    std::vector<PendingValue> values;

    auto flush = [&] {
        if (pending) values.push_back(std::move(*pending));
        pending.reset();
    };

    for (std::string_view line : split_lines(text)) {
        std::string_view body = text::trim(line);
        // A comment line is dropped even inside a value, without ending it.
        if (!body.empty() && (body.front() == '#' || body.front() == ';')) continue;
        if (body.empty()) {
            // Kept because a continuation may still follow; blank lines left at the end of a value
            // are trimmed when the pieces are joined.
            if (pending) pending->pieces.emplace_back();
            continue;
        }
        std::size_t indent = indent_of(line);
        // Only a line indented deeper than its key continues the value, and this is tested before
        // the line's content: an indented "[x]" or "a=b" below a key is value text. Right after a
        // section header nothing is pending, so an indented key there is still a key.
        if (pending && indent > key_indent) {
            pending->pieces.emplace_back(body);
            continue;
        }
        flush();
        key_indent = indent;
        if (body.front() == '[') {
            std::size_t close = body.rfind(']');
            // "[]" puts the bracket at index 1 and is refused. The last bracket counts, so "[a]b]"
            // names the section "a]b", and text after that bracket is ignored.
            if (close == std::string_view::npos || close < 2) return std::nullopt;
            section = std::string(body.substr(1, close - 1));
            if (ini.sections_.count(section)) return std::nullopt;
            ini.sections_[section];
            in_section = true;
            continue;
        }
        if (!in_section) return std::nullopt;
        // Whichever separator comes first splits the line: "a:b=c" is key "a" with value "b=c".
        std::size_t sep = body.find_first_of("=:");
        if (sep == std::string_view::npos) return std::nullopt;
        std::string key = text::lower_ascii(text::trim(body.substr(0, sep)));
        if (key.empty()) return std::nullopt;
        auto& keys = ini.sections_[section];
        if (keys.count(key)) return std::nullopt;
        keys[key];  // reserve the name: a second occurrence is refused
        pending = PendingValue{section, key, {std::string(text::trim(body.substr(sep + 1)))}};
    }
    flush();

    for (auto& v : values) {
        std::string joined;
        for (std::size_t i = 0; i < v.pieces.size(); ++i) {
            if (i) joined.push_back('\n');
            joined += v.pieces[i];
        }
        // Pieces "x", "", "y", "" join to "x\n\ny\n", and this leaves "x\n\ny": inner blank lines
        // stay, trailing ones go.
        while (!joined.empty() && (joined.back() == '\n' || is_blank(joined.back())))
            joined.pop_back();
        auto unescaped = unescape_percent(joined);
        if (!unescaped) return std::nullopt;
        ini.sections_[v.section][v.key] = std::move(*unescaped);
    }
    return ini;
}

std::optional<IniFile> IniFile::load(const std::string& path) {
    // Binary mode hands the bytes over unchanged; split_lines takes off the carriage returns
    // itself.
    std::ifstream in(utf8_path(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return parse(text);
}

// Section names must match exactly, while the key is lowered because parse stores keys in lower
// case.
std::optional<std::string> IniFile::get(const std::string& section, const std::string& key) const {
    auto s = sections_.find(section);
    if (s == sections_.end()) return std::nullopt;
    auto k = s->second.find(text::lower_ascii(key));
    if (k == s->second.end()) return std::nullopt;
    return k->second;
}

}  // namespace corvath::core
