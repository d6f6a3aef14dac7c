#include <QFontDatabase>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "corvath/platform/fonts_dir.h"
#include "corvath/skin/dirs.h"
#include "corvath/skin/font_config.h"
#include "corvath/skin/primitives.h"
#include "internal.h"

namespace corvath::skin {

namespace {

// Filled on first request per (size, bold), never emptied, so a failed
// search is not repeated and references handed out stay valid. The window's
// pictures are composed on more than one thread, so lookups take turns.
struct FontCache {
    std::mutex guard;
    std::map<std::pair<int, bool>, QFont> fonts;
};

FontCache& FONT_CACHE() {
    static FontCache cache;
    return cache;
}

// Same rasterisation on every run and every machine: no hinting differences
// between font engines, greyscale antialiasing only.
void settle(QFont& f, int size) {
    f.setPixelSize(size);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
}

QFont default_font(int size) {
    // The launcher's face, as its widgets have it: Latin text and digits in
    // the CJK face's narrow proportions rather than a wide Latin face's, and
    // one font engine per size instead of a Latin one with a CJK fallback
    // behind it. Where neither face is installed, the toolkit's sans-serif
    // family, which fontconfig backs with a CJK face. Used at the requested
    // size: at one fixed size every label, logo included, would look alike.
    QFont f;
    f.setFamilies(face_families());
    f.setStyleHint(QFont::SansSerif);
    settle(f, size);
    return f;
}

}  // namespace

const QStringList& face_families() {
    // Where fontconfig lists no Microsoft YaHei but has the CJK face, that
    // face alone: texts render as with both, since the toolkit falls back to
    // it anyway, but asking for the missing face first costs a fontconfig
    // sort of every installed font into a fallback list, for each new font
    // and script, under the font database's lock.
    static const QStringList families = [] {
        constexpr const char* YAHEI = "Microsoft YaHei";
        constexpr const char* CJK = "WenQuanYi Micro Hei";
        if (font_family_missing(YAHEI) && !font_family_missing(CJK))
            return QStringList{QString::fromUtf8(CJK)};
        return QStringList{QString::fromUtf8(YAHEI), QString::fromUtf8(CJK)};
    }();
    return families;
}

QFont _font(const fs::path& path, int size) {
    QString file = qpath(path);
    int id = QFontDatabase::addApplicationFont(file);
    if (id < 0) throw std::runtime_error("cannot load font " + path.string());
    QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) throw std::runtime_error("no font family in " + path.string());
    // A collection registers all its faces; the first face decides weight
    // and slant so "msyhbd.ttc" gives the bold face, not its regular sibling.
    QRawFont first(file, size);
    QFont f(families.first());
    if (first.isValid()) {
        f.setWeight(QFont::Weight(first.weight()));
        f.setStyle(first.style());
    }
    settle(f, size);
    return f;
}

fs::path _windows_fonts_dir() { return platform::windows_fonts_dir(); }

FoundFont _find_font(int size, bool bold, const fs::path& fonts_dir, const fs::path& assets) {
    std::vector<const char*> names = bold ? std::vector<const char*>{"msyhbd.ttc", "msyh.ttc"}
                                          : std::vector<const char*>{"msyh.ttc", "simhei.ttf"};
    for (const char* name : names) {
        for (const fs::path& dir : {fonts_dir, assets}) {
            fs::path candidate = dir / name;
            std::error_code ec;
            if (!fs::is_regular_file(candidate, ec)) continue;
            try {
                return {_font(candidate, size), candidate};
            } catch (const std::exception&) {
                // An unreadable file is no reason to lose the look: go on.
            }
        }
    }
    return {default_font(size), {}};
}

const QFont& font(int size, bool bold) {
    auto& cache = FONT_CACHE();
    std::lock_guard lock(cache.guard);
    auto key = std::make_pair(size, bold);
    auto it = cache.fonts.find(key);
    if (it != cache.fonts.end()) return it->second;
    FoundFont found = _find_font(size, bold, _windows_fonts_dir(), ASSETS);
    return cache.fonts.emplace(key, found.font).first->second;
}

}  // namespace corvath::skin
