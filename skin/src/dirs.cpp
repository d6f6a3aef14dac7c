/*
 * Works out, during static initialisation, the program's own folder and the one its pictures are
 * read from. Candidate folders are tried in order, and the first holding an "assets" directory
 * wins.
 */
#include "corvath/skin/dirs.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvath/core/base/paths.h"
#include "corvath/core/base/utf8_path.h"
#include "corvath/platform/environment.h"
#include "internal.h"

namespace corvath::skin {

namespace {

// The first command-line argument: the path the program was started by.
fs::path started_by() {
#ifdef _WIN32
    const std::vector<std::string> args = platform::utf8_args(0, nullptr);
    fs::path first = args.empty() ? fs::path() : core::utf8_path(args.front());
#else
    // Arguments here end in NUL bytes; if the file cannot be opened, arg0 stays empty and the
    // check below throws.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg0;
    std::getline(in, arg0, '\0');
    fs::path first = arg0;
#endif
    if (first.empty()) throw std::runtime_error("no first argument");
    return first;
}

std::optional<std::array<fs::path, 2>> started_dirs() {
    try {
        // A relative path is resolved against the current directory, so a bare "app" run from
        // /home gives /home.
        return std::array<fs::path, 2>{fs::absolute(started_by()).parent_path(),
                                       core::utf8_path(core::app_dir())};
    } catch (const std::exception&) {
        // ASSETS is initialised from this result, so an exception escaping here would end the
        // program before main.
        return std::nullopt;
    }
}

}  // namespace

fs::path _assets_dir_from(const std::optional<fs::path>& resource_dir, const fs::path& here,
                          const std::optional<std::array<fs::path, 2>>& started) {
    std::vector<fs::path> bases;
    if (resource_dir) bases.push_back(*resource_dir);
    bases.push_back(here);
    if (started) bases.insert(bases.end(), started->begin(), started->end());
    for (const auto& base : bases) {
        std::error_code ec;
        if (fs::is_directory(base / "assets", ec)) return base / "assets";
    }
    return here / "assets";
}

fs::path _assets_dir() {
    // A native executable has no unpack folder of its own.
    return _assets_dir_from(std::nullopt, HERE, started_dirs());
}

QString qpath(const fs::path& path) { return QString::fromStdString(core::path_utf8(path)); }

// HERE must stay above ASSETS, whose initialiser reads it: these globals are initialised in order
// of definition.
const fs::path HERE = core::utf8_path(core::app_dir());
const fs::path ASSETS = _assets_dir();

}  // namespace corvath::skin
