// A strict reader for updater.ini. Anything it does not accept makes the whole
// file unreadable, which callers treat like a missing file.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvath::core {

class IniFile {
public:
    // nullopt when the text breaks any rule of the format.
    static std::optional<IniFile> parse(std::string_view text);
    static std::optional<IniFile> load(const std::string& path);

    // Section names match exactly; key names without regard to case.
    std::optional<std::string> get(const std::string& section, const std::string& key) const;

private:
    // section -> (lower-case key -> value)
    std::map<std::string, std::map<std::string, std::string>> sections_;
};

}  // namespace corvath::core
