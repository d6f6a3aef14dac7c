/*
 * Checks where fonts are looked for, in which order, and what is handed out when no file loads.
 * The search is tested directly with folders passed in, while the tests of font() steer it through
 * WINDIR, which belongs to the whole process and is therefore put back by a guard. Fonts are also
 * kept per size and weight, so each test of font() asks for sizes that no other test here uses; a
 * shared size could return a font found under another test's folder.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QRawFont>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corvath/skin/primitives.h"
#include "internal.h"
#include "temp_dir.h"

namespace skin = corvath::skin;
namespace fs = std::filesystem;

namespace {

// Any real font file of the system stands in for the Windows fonts.
std::optional<fs::path> some_font_file() {
    // The narrow folder comes first so that the whole font tree is walked only when it yields
    // nothing. With the error code, a missing folder is simply skipped instead of throwing.
    for (const char* dir : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts"}) {
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
            const auto ext = e.path().extension();
            if (e.is_regular_file() && (ext == ".ttf" || ext == ".otf")) return e.path();
        }
    }
    return std::nullopt;
}

// Sets or clears WINDIR for the life of the object.
class WindirGuard {
public:
    explicit WindirGuard(const char* value) {
        // The old value is copied into a string before the change, because the pointer from getenv
        // may not survive setenv or unsetenv. An unset variable leaves old_ empty, and the
        // destructor then unsets it again.
        if (const char* old = std::getenv("WINDIR")) old_ = old;
        if (value)
            setenv("WINDIR", value, 1);
        else
            unsetenv("WINDIR");
    }
    ~WindirGuard() {
        if (old_)
            setenv("WINDIR", old_->c_str(), 1);
        else
            unsetenv("WINDIR");
    }

private:
    std::optional<std::string> old_;
};

}  // namespace

TEST(Fonts, WindowsFolderFromWindirElseDefault) {
    {
        // The inner block ends this guard before the next one is made, so the second guard also
        // saves the original value.
        WindirGuard unset(nullptr);
        EXPECT_EQ(skin::_windows_fonts_dir(), fs::path("C:\\Windows") / "Fonts");
    }
    WindirGuard set("/tmp/win");
    EXPECT_EQ(skin::_windows_fonts_dir(), fs::path("/tmp/win") / "Fonts");
}

TEST(Fonts, SearchOrderNamesThenPlaces) {
    const auto real = some_font_file();
    if (!real) GTEST_SKIP() << "no font file on this system";
    struct Case {
        const char* what;
        bool bold;
        std::vector<std::string> good;  // "fonts/<name>" or "assets/<name>"
        std::vector<std::string> broken;
        std::string expected;  // empty: the built-in default
    };
    // The paths show how the search is nested: each name is tried in both places before the next
    // name. With simhei.ttf in fonts and msyh.ttc in assets, msyh.ttc wins although its place
    // comes second.
    const Case cases[] = {
        {"windows folder first",
         true,
         {"fonts/msyhbd.ttc", "assets/msyhbd.ttc"},
         {},
         "fonts/msyhbd.ttc"},
        {"second name from assets", true, {"assets/msyh.ttc"}, {}, "assets/msyh.ttc"},
        {"unloadable file skipped",
         true,
         {"assets/msyhbd.ttc"},
         {"fonts/msyhbd.ttc"},
         "assets/msyhbd.ttc"},
        {"name order beats place",
         false,
         {"fonts/simhei.ttf", "assets/msyh.ttc"},
         {},
         "assets/msyh.ttc"},
        {"bold names are not regular", false, {"fonts/msyhbd.ttc"}, {}, ""},
        {"nothing anywhere", false, {}, {"fonts/msyh.ttc"}, ""},
    };
    for (const auto& c : cases) {
        // A new folder per case keeps files of earlier cases out of the search.
        corvath::testing::TempDir tmp;
        fs::create_directories(tmp.path() / "fonts");
        fs::create_directories(tmp.path() / "assets");
        for (const auto& rel : c.good) fs::copy_file(*real, tmp.path() / rel);
        for (const auto& rel : c.broken) tmp.write(rel, "not a font");
        auto found = skin::_find_font(17, c.bold, tmp.path() / "fonts", tmp.path() / "assets");
        EXPECT_EQ(found.file, c.expected.empty() ? fs::path() : tmp.path() / c.expected) << c.what;
        // Holds for the built-in default as well, where the file is empty.
        EXPECT_EQ(found.font.pixelSize(), 17) << c.what;
    }
}

TEST(Fonts, CachedPerKeyAndNeverSearchedAgain) {
    corvath::testing::TempDir tmp;
    fs::create_directories(tmp.path() / "Fonts");
    // Declared after the folder and so destroyed before it: WINDIR is restored while the folder it
    // names still exists.
    WindirGuard windir(tmp.str().c_str());
    const QFont& first = skin::font(31, true);
    // A font appearing later changes nothing for a key already asked for.
    if (const auto real = some_font_file())
        fs::copy_file(*real, tmp.path() / "Fonts" / "msyhbd.ttc");
    const QFont& second = skin::font(31, true);
    // Addresses are compared, not fonts, since a second search could return an equal font and go
    // unnoticed.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(&skin::font(29), &skin::font(29, false));
    EXPECT_NE(&skin::font(29), &skin::font(29, true));
}

TEST(Fonts, DefaultFontTakesTheRequestedSize) {
    corvath::testing::TempDir tmp;
    WindirGuard windir(tmp.str().c_str());
    EXPECT_EQ(skin::font(37).pixelSize(), 37);
    // QFontInfo describes the font Qt really matched, where pixelSize() above only repeats the
    // request.
    EXPECT_EQ(QFontInfo(skin::font(37)).pixelSize(), 37);
}

// Without the YaHei files the skin draws in the window's own face, which
// holds every character of the skin's texts: Latin and digits keep the
// CJK face's proportions, and no second face is looked up behind it.
TEST(Fonts, DefaultFontIsTheWindowsFaceAndHoldsEveryText) {
    corvath::testing::TempDir tmp;
    WindirGuard windir(tmp.str().c_str());
    const QFont& f = skin::font(35);
    ASSERT_EQ(QFontInfo(f).family(), skin::face_families().first());
    const QRawFont face = QRawFont::fromFont(f);
    const auto utf8 = [](std::string_view s) {
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    };
    QString texts = QStringLiteral("开始游戏校验中…Corvath") + utf8(skin::ANTI);
    for (const auto& [key, label] : skin::RIGHT_LABELS) texts += utf8(label);
    for (const auto& [key, sub] : skin::RIGHT_SUB) texts += utf8(sub);
    // This walks UTF-16 units, which suits characters of the basic plane; one beyond it would be
    // tested as two surrogate halves.
    for (const QChar c : texts) EXPECT_TRUE(face.supportsCharacter(c)) << QString(c).toStdString();
}
