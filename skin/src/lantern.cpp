/*
 * Paints a lantern as layers on one canvas, size wide and 1.7 times as tall. Positions are mostly
 * fractions of size, while stroke widths, corner radii and tassel spacing stay fixed in pixels.
 * Shapes overwrite what lies below instead of blending, so the drawing order decides what stays
 * visible.
 */
#include <QPoint>
#include <cmath>

#include "corvath/skin/ornaments.h"
#include "corvath/skin/primitives.h"
#include "raster.h"

namespace corvath::skin {

namespace {

using raster::IBox;

// The caps' boxes come from real-valued proportions rounded to the nearest
// pixel; every other coordinate is truncated.
IBox cap_box(int cx, double half, double top, double bottom) {
    return {static_cast<int>(std::lround(cx - half)), static_cast<int>(std::lround(top)),
            static_cast<int>(std::lround(cx + half)), static_cast<int>(std::lround(bottom))};
}

// Cuts the fraction off: at(0.18, 72) is 12.96 and gives 12, where cap_box would round to 13.
int at(double k, int s) { return static_cast<int>(k * s); }

}  // namespace

QImage make_lantern(int size) {
    const int s = size;
    const int cx = s / 2;
    QImage img = raster::canvas(s, at(1.7, s));
    const QColor cord(120, 30, 20, 255);
    const QColor cap_edge(150, 100, 20, 255);
    const QColor body(206, 42, 34, 255);
    const QColor body_edge(150, 24, 18, 255);
    const QColor highlight(228, 78, 64, 120);
    const QColor rib(150, 24, 18, 90);

    raster::line(img, {cx, 0}, {cx, at(0.18, s)}, cord, 2);
    raster::rounded_rect(img, cap_box(cx, 0.22 * s, 0.15 * s, 0.27 * s), 3, qcolor(GOLD), cap_edge);
    raster::ellipse(img, {at(0.06, s), at(0.25, s), at(0.94, s), at(1.18, s)}, body, body_edge, 2);
    // Overwriting leaves alpha 120 here, and 90 on the ribs, so a backdrop shows through when the
    // lantern is composited.
    raster::ellipse(img, {at(0.24, s), at(0.34, s), at(0.44, s), at(1.08, s)}, highlight);
    for (double k : {0.32, 0.5, 0.68}) {
        raster::line(img, {at(k, s), at(0.3, s)}, {at(k, s), at(1.12, s)}, rib, 1);
    }
    // Must follow the ribs: they run down to 1.12 × s and end hidden under this cap.
    raster::rounded_rect(img, cap_box(cx, 0.2 * s, 1.1 * s, 1.22 * s), 3, qcolor(GOLD), cap_edge);
    for (int dx : {-6, 0, 6}) {
        raster::line(img, {cx + dx, at(1.22, s)}, {cx + dx, at(1.5, s)}, qcolor(GOLD), 2);
    }
    raster::ellipse(img, {cx - 4, at(1.46, s), cx + 4, at(1.56, s)}, qcolor(GOLD_LT));
    return raster::to_rgba8888(img);
}

}  // namespace corvath::skin
