// A complete static mock-up of the window, for looking at the skin offline.
// The running launcher does not use it: it lays live items over build_base.
#pragma once

#include <QImage>
#include <QString>
#include "corvath/skin/layout.h"
#include "corvath/skin/ornaments.h"

namespace corvath::skin {

// W × H, Format_RGBA8888, every pixel opaque: the base image plus title
// discs, the three side buttons (normal), the status and detail texts, the
// progress fill for `pct` (1.0 is complete; clamped to 0 … 1), the whole
// percentage and the start button in `start_state`. Needs a QGuiApplication.
QImage build_chrome(const QString& status, const QString& detail, double pct,
                    StartState start_state, Rgb preview_bg);

}  // namespace corvath::skin
