#pragma once

#include <QPoint>
#include <QSize>

namespace corvath::launcher {

// Top-left corner of the W × H window on a screen of `screen` pixels:
// centred across, a third of the free height above it, never above the top.
// A screen narrower than the window puts it partly off the left edge.
QPoint window_position(QSize screen);

}  // namespace corvath::launcher
