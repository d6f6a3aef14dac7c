// The toolkit's own texts (the Yes, No and OK of message boxes) in the
// player's language.
#pragma once

class QCoreApplication;

namespace corvath::launcher {

// Installs Qt's Simplified Chinese translations: from the "translations"
// folder beside the executable, else from the Qt installation. False when
// neither has them; the boxes then keep their English buttons.
bool load_qt_translations(QCoreApplication& app);

}  // namespace corvath::launcher
