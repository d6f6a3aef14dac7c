// The community group dialog: its picture, the placeholder and the copy.
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>

#include "corvath/settings.h"
#include "dialog_fixture.h"
#include "run.h"
#include "temp_dir.h"

namespace corvath::launcher::test {
namespace {

class QQ : public DialogTest {
protected:
    // A picture of w × h saved under `name` in the given format.
    std::filesystem::path picture(int w, int h, const char* name, const char* format) {
        QImage img(w, h, QImage::Format_ARGB32);
        img.fill(QColor(20, 120, 200, 128));
        const std::filesystem::path path = dir.path() / name;
        QImageWriter writer(QString::fromStdString(path.string()), format);
        EXPECT_TRUE(writer.write(img)) << name;
        return path;
    }

    QQDialog* open(const std::filesystem::path& qr) {
        auto* d = new QQDialog(&owner, service.hooks(), qr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        return d;
    }

    // What zbarimg reads in the picture at `path`, one line per code.
    static std::string decoded(const std::filesystem::path& path) {
        const bool found = !corvath::testing::find_program("zbarimg").empty();
        EXPECT_TRUE(found) << "zbarimg (Debian package zbar-tools) is needed";
        if (!found) return {};
        // It ends with 4 when it finds no code.
        return corvath::testing::run({.args = {"zbarimg", "--raw", "-q", path.string()}}).out;
    }

    corvath::testing::TempDir dir;
};

TEST_F(QQ, FrameTitleSizeAndPlaceOverTheLauncher) {
    QQDialog* d = open(default_qr_path());
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Corvath · 官方 QQ 群"));
    EXPECT_EQ(d->size(), QSize(300, 548));
    EXPECT_EQ(d->minimumSize(), d->maximumSize());
    EXPECT_EQ(d->pos(), QPoint(400, 120));
}

// As high as the body allows, unless that would be wider than the body: then
// as wide as the body. Never cut.
TEST_F(QQ, PicturesFitTheBodyWholeKeepingTheirShape) {
    struct Case {
        int w, h;
        const char* name;
        const char* format;
        QSize shown;
    };
    const std::vector<Case> cases = {
        {1080, 1600, "tall.jpg", "jpeg", {264, 392}}, {500, 500, "square.jpg", "jpeg", {264, 264}},
        {500, 500, "qq_qr.jpg", "png", {264, 264}},  // named by the wrong type
        {3, 1000, "thin.jpg", "png", {1, 392}},       {2000, 500, "wide.jpg", "png", {264, 66}},
        {100, 100, "small.jpg", "png", {264, 264}},
    };
    for (const Case& c : cases) {
        const QImage qr = load_qr(picture(c.w, c.h, c.name, c.format));
        EXPECT_EQ(qr.size(), c.shown) << c.name;
        EXPECT_FALSE(qr.hasAlphaChannel()) << c.name;
    }
}

TEST_F(QQ, ASquarePictureIsShownWholeAndCentred) {
    QQDialog* d = open(picture(500, 500, "qq_qr.jpg", "png"));
    EXPECT_EQ(DialogAccess::qr(*d).size(), QSize(264, 264));
    EXPECT_EQ(d->size(), QSize(300, 548));
    QLabel* shown = nullptr;
    for (QLabel* label : d->findChildren<QLabel*>())
        if (!label->pixmap().isNull()) shown = label;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->size(), QSize(264, 264));
    EXPECT_EQ(shown->mapTo(d, QPoint(0, 0)), QPoint(18, 14));
}

// What a player's phone sees: the dialog as drawn, read by a QR decoder.
// The code alone (square, the usual shape) and a tall card with the code in
// its upper part must both scan.
TEST_F(QQ, CodesScanFromTheDialogAsDrawn) {
    const std::string payload = "https://qm.qq.com/q/corvath-test-123456789";
    const auto code = dir.path() / "code.png";
    ASSERT_FALSE(corvath::testing::find_program("qrencode").empty())
        << "qrencode (Debian package qrencode) is needed";
    ASSERT_TRUE(corvath::testing::run(
                    {.args = {"qrencode", "-s", "10", "-m", "4", "-o", code.string(), payload}})
                    .ok());
    const QImage square(QString::fromStdString(code.string()));
    ASSERT_FALSE(square.isNull());

    // A card of 1080 × 1600: the code 900 px wide at the top, a coloured
    // band with room for text below.
    QImage card(1080, 1600, QImage::Format_RGB32);
    card.fill(Qt::white);
    {
        QPainter p(&card);
        p.drawImage(QRect(90, 60, 900, 900), square);
        p.fillRect(QRect(0, 1100, 1080, 500), QColor(20, 120, 200));
    }
    const auto card_path = dir.path() / "card.png";
    ASSERT_TRUE(card.save(QString::fromStdString(card_path.string())));

    for (const auto& qr : {code, card_path}) {
        SCOPED_TRACE(qr.filename().string());
        QQDialog* d = open(qr);
        const auto shot = dir.path() / ("shot_" + qr.filename().string());
        ASSERT_TRUE(d->grab().save(QString::fromStdString(shot.string())));
        EXPECT_EQ(decoded(shot), payload + "\n");
        DialogAccess::close(*d);
    }
}

// The picture that ships: nothing of the code is cut off, and the light
// margin that scanners need is there on both sides.
TEST_F(QQ, TheShippedCodeFitsTheBodyWithItsMargin) {
    const QImage qr = load_qr(default_qr_path());
    ASSERT_FALSE(qr.isNull()) << default_qr_path().string();
    EXPECT_LE(qr.width(), 264);
    for (int x : {0, 1, 2, qr.width() - 3, qr.width() - 2, qr.width() - 1}) {
        for (int y = 0; y < qr.height(); ++y)
            ASSERT_GT(qGray(qr.pixel(x, y)), 200) << "column " << x << " row " << y;
    }
}

TEST_F(QQ, AMissingOrBrokenPictureLeavesThePlaceholder) {
    const std::filesystem::path broken = dir.path() / "broken.jpg";
    dir.write("broken.jpg", "not a picture");
    for (const auto& path : {dir.path() / "missing.jpg", broken}) {
        EXPECT_TRUE(load_qr(path).isNull());
        QQDialog* d = open(path);
        QStringList texts;
        for (QLabel* label : d->findChildren<QLabel*>()) texts << label->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("[二维码]")));
        EXPECT_TRUE(texts.contains(QStringLiteral("扫一扫二维码，加入官方 QQ 群")));
        DialogAccess::copy(*d);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(settings::QQ_GROUP));
        DialogAccess::close(*d);
    }
}

TEST_F(QQ, CopyPutsExactlyTheDigitsOnTheClipboardEachTime) {
    QGuiApplication::clipboard()->setText("something else\n");
    QQDialog* d = open(default_qr_path());
    const QString number = QString::fromUtf8(settings::QQ_GROUP);
    ASSERT_TRUE(std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); }));
    auto* button = d->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("复制群号"));
    for (int press = 1; press <= 2; ++press) {
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), number);
        ASSERT_EQ(service.boxes.size(), static_cast<std::size_t>(press));
        EXPECT_EQ(service.boxes.back().owner, d);
        EXPECT_EQ(service.boxes.back().title, "Corvath");
        EXPECT_EQ(service.boxes.back().text, QStringLiteral("群号已复制：") + number);
        EXPECT_TRUE(d->isVisible());
    }
}

}  // namespace
}  // namespace corvath::launcher::test
