#include "ui_font.h"

#include <QStringList>

namespace corvath::launcher {

QFont ui_font(int points, QFont::Weight weight) {
    QFont f(QStringLiteral("Microsoft YaHei"), points, weight);
    f.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei")});
    return f;
}

}  // namespace corvath::launcher
