// The static background of the launcher window.
#pragma once

#include <QImage>

#include "corvath/skin/layout.h"

namespace corvath::skin {

// W × H, Format_RGBA8888, every pixel opaque: card with the hero picture
// (ASSETS/banner.jpg, else a brown gradient), scrim, control area, outlines,
// footer with ANTI, empty progress track, logo (ASSETS/title.png, else the
// text "Corvath") and two lanterns. `preview_bg` fills everything outside
// the card. Reads the assets on every call. Needs a QGuiApplication.
QImage build_base(Rgb preview_bg);

}  // namespace corvath::skin
