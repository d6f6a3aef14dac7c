// The program starts the window's composer before its application object
// exists; once the object is there, the composer hands over the pictures
// the skin's makers give afterwards, each in its place. No other test may
// share this process: it makes the application object itself.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <string>

#include "corvath/skin/base_image.h"
#include "corvath/skin/composer.h"
#include "corvath/skin/dirs.h"
#include "corvath/skin/primitives.h"
#include "internal.h"
#include "temp_dir.h"

namespace skin = corvath::skin;

namespace {

QString utf8(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

TEST(Composer, StartedBeforeTheApplicationHandsOverWhatTheMakersGive) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    const skin::Rgb bg{26, 19, 12};
    // A grey banner and a paletted title take conversions that the shipped
    // pictures skip; an empty folder takes the fallbacks.
    corvath::testing::TempDir grey;
    QImage banner(300, 120, QImage::Format_Grayscale8);
    for (int y = 0; y < banner.height(); ++y) {
        for (int x = 0; x < banner.width(); ++x)
            banner.scanLine(y)[x] = uchar((x * 7 + y * 3) % 256);
    }
    ASSERT_TRUE(banner.save(skin::qpath(grey.path() / "banner.jpg"), "JPG"));
    QImage title(120, 40, QImage::Format_Indexed8);
    title.setColorTable({qRgba(200, 40, 30, 255), qRgba(0, 0, 0, 0)});
    title.fill(0);
    ASSERT_TRUE(title.save(skin::qpath(grey.path() / "title.png"), "PNG"));
    corvath::testing::TempDir empty;

    skin::Composer shipped(bg);
    skin::Composer converted(bg, grey.path());
    skin::Composer fallback(bg, empty.path());
    // Destroyed while it waits to be let on to texts, which it may not
    // draw yet: it stops instead of hanging the test.
    { skin::Composer unasked(bg); }

    int argc = 1;
    char name[] = "composer_test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    shipped.start_first_frame();
    const skin::FirstFrame first = shipped.first_frame();
    EXPECT_EQ(first.base, skin::opaque_rgb32(skin::build_base(bg)));
    EXPECT_EQ(converted.first_frame().base, skin::opaque_rgb32(skin::_build_base(bg, grey.path())));
    EXPECT_EQ(fallback.first_frame().base, skin::opaque_rgb32(skin::_build_base(bg, empty.path())));
    EXPECT_EQ(first.fill, skin::vgrad({548, 8}, skin::GOLD_LT, skin::RED));
    EXPECT_EQ(first.start, skin::make_start_button(skin::StartState::Disabled));

    shipped.start_later_looks();
    const skin::LaterLooks later = shipped.later_looks();
    ASSERT_EQ(first.side.size(), skin::RIGHT_BUTTONS.size());
    ASSERT_EQ(later.side.size(), skin::RIGHT_BUTTONS.size());
    for (const auto& [key, box] : skin::RIGHT_BUTTONS) {
        const QString label = utf8(skin::RIGHT_LABELS.at(key));
        const QString sub = utf8(skin::RIGHT_SUB.at(key));
        EXPECT_EQ(first.side.at(std::string(key)),
                  skin::make_side_button(label, sub, skin::SideState::Normal))
            << key;
        EXPECT_EQ(later.side.at(std::string(key)),
                  skin::make_side_button(label, sub, skin::SideState::Hover))
            << key;
    }
    EXPECT_EQ(later.start.size(), 2u);
    for (const auto state : {skin::StartState::Enabled, skin::StartState::Hover})
        EXPECT_EQ(later.start.at(state), skin::make_start_button(state));
    // The later looks of the other two are never asked for: each is
    // destroyed while its thread waits to be let on to them.
}
