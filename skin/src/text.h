// Text placement as the skin lays it out: the anchor is where the advance
// begins (x) and the font's ascender line (y).
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include "raster.h"

namespace corvath::skin::text {

// Antialiased, blended over what lies beneath, on a working canvas
// (RGBA8888).
void draw(QImage& img, int x, int y, const QString& s, const QFont& f, QColor c);

// Ink bounds (left, top, right, bottom) relative to the anchor at (0, 0).
raster::IBox measure(const QString& s, const QFont& f);

}  // namespace corvath::skin::text
