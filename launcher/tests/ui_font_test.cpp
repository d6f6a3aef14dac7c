// The launcher's text face draws the launcher's texts exactly as asking for
// Microsoft YaHei first, with the CJK face behind it, would.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <utility>

#include "ui_font.h"

namespace corvath::launcher::test {
namespace {

QImage render(const QFont& font, const QString& text) {
    QImage image(360, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(8, 40, text);
    return image;
}

TEST(UiFont, DrawsLikeTheFullFamilyList) {
    const QString text = QStringLiteral("正在校验客户端… 42% · 1.5 MB/s QQ");
    for (const auto& [points, weight] : {std::pair{12, QFont::Bold}, std::pair{9, QFont::Normal},
                                         std::pair{10, QFont::Bold}}) {
        SCOPED_TRACE(points);
        QFont listed(QStringLiteral("Microsoft YaHei"), points, weight);
        listed.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei")});
        const QFont font = ui_font(points, weight);
        EXPECT_EQ(font.pointSize(), points);
        EXPECT_EQ(font.weight(), weight);
        EXPECT_EQ(QFontInfo(font).family(), QFontInfo(listed).family());
        EXPECT_EQ(render(font, text), render(listed, text));
    }
}

}  // namespace
}  // namespace corvath::launcher::test
