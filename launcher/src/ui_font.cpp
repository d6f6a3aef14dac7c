#include "ui_font.h"

#include <QFontDatabase>
#include <QStringList>

namespace corvath::launcher {

namespace {

// Where the system lists no Microsoft YaHei but has the CJK face, that face
// alone: the launcher's texts render the same as with both, since the
// toolkit falls back to it anyway. Asking for the missing face first costs a
// fontconfig sort of every installed font into a fallback list, for each new
// font and script, under the font database's lock. At start-up that is
// about 2 ms on the UI thread, with the window's pictures thread waiting for
// the lock.
QStringList ui_families() {
    const QString yahei = QStringLiteral("Microsoft YaHei");
    const QString cjk = QStringLiteral("WenQuanYi Micro Hei");
    const QStringList installed = QFontDatabase::families();
    if (!installed.contains(yahei) && installed.contains(cjk)) return {cjk};
    return {yahei, cjk};
}

}  // namespace

QFont ui_font(int points, QFont::Weight weight) {
    const QStringList families = ui_families();
    QFont f(families.first(), points, weight);
    f.setFamilies(families);
    return f;
}

}  // namespace corvath::launcher
