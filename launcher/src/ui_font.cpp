/*
 * Builds fonts from the skin's face list.
 */
#include "ui_font.h"

#include "corvath/skin/primitives.h"

namespace corvath::launcher {

QFont ui_font(int points, QFont::Weight weight) {
    const QStringList& families = skin::face_families();
    QFont f(families.first(), points, weight);
    // Later families supply glyphs the first one lacks.
    f.setFamilies(families);
    return f;
}

}  // namespace corvath::launcher
