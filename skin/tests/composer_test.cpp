// The program starts the base image's draft before its application object
// exists (start_base); finished once the object is there, each draft gives
// the very image build_base gives afterwards. No other test may share this
// process: it makes the application object itself.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <future>
#include <utility>

#include "corvath/skin/base_image.h"
#include "corvath/skin/dirs.h"
#include "internal.h"
#include "temp_dir.h"

namespace skin = corvath::skin;

TEST(EarlyStart, DraftsStartedBeforeTheApplicationFinishAsBuildBase) {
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

    std::future<skin::BaseDraft> shipped = skin::start_base(bg);
    std::future<skin::BaseDraft> converted = skin::_start_base(bg, grey.path());
    std::future<skin::BaseDraft> fallback = skin::_start_base(bg, empty.path());

    int argc = 1;
    char name[] = "early_start_test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    EXPECT_EQ(skin::finish_base(shipped.get()), skin::build_base(bg));
    EXPECT_EQ(skin::finish_base(converted.get()), skin::_build_base(bg, grey.path()));
    EXPECT_EQ(skin::finish_base(fallback.get()), skin::_build_base(bg, empty.path()));
}
