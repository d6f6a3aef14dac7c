// The launcher's one text face for widgets and canvas texts.
#pragma once

#include <QFont>

namespace corvath::launcher {

// Microsoft YaHei where Windows has it. Elsewhere the CJK face the skin's
// renders use too (skin::face_families), so Latin text and digits keep
// YaHei's narrow proportions instead of a wide Latin fallback.
QFont ui_font(int points, QFont::Weight weight = QFont::Normal);

}  // namespace corvath::launcher
