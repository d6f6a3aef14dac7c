// Text placement as the skin lays it out: the anchor is where the advance
// begins (x) and the font's ascender line (y).
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>

#include "raster.h"

namespace corvath::skin::text {

// A text rendered once as its antialiased coverage, to be measured and
// drawn, at any number of places, without being rendered again.
class Inked {
public:
    Inked(const QString& s, const QFont& f);

    // Ink bounds (left, top, right, bottom) relative to the anchor at (0, 0):
    // the pixels the text covers at all.
    raster::IBox box() const { return box_; }

    // Blended over what lies beneath with the anchor at (x, y), on a working
    // canvas (RGBA8888).
    void draw(QImage& img, int x, int y, QColor c) const;

private:
    QImage coverage_;  // Format_Alpha8
    QPoint anchor_;    // where the anchor lies in coverage_
    raster::IBox box_;
};

// Inked(s, f).draw(img, x, y, c): for a text drawn once and not measured.
void draw(QImage& img, int x, int y, const QString& s, const QFont& f, QColor c);

// Inked(s, f).box(): for a text measured and not drawn.
raster::IBox measure(const QString& s, const QFont& f);

}  // namespace corvath::skin::text
