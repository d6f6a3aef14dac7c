// Pixel-exact drawing on working canvases: Format_RGBA8888, straight alpha,
// written by our own span and pixel loops (QPainter only for the odd
// diagonal line and polygon, in opaque colours, where its premultiplied
// path is exact). Shapes are not antialiased and write their colour, alpha
// included, into every pixel they cover; boxes are inclusive (x0, y0, x1,
// y1) and outlines lie inside their box. Text is drawn by text.h.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPolygon>
#include <optional>
#include <utility>

namespace corvath::skin::raster {

struct IBox {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

// Columns [first, last] that a filled rounded rectangle covers in row y;
// nothing for a row outside it. A radius beyond half a side is fitted to it.
std::optional<std::pair<int, int>> rounded_span(IBox b, int r, int y);

QImage canvas(int w, int h, QColor fill = QColor(0, 0, 0, 0));

void fill_rect(QImage& img, IBox b, QColor c);
void rounded_rect(QImage& img, IBox b, int r, std::optional<QColor> fill,
                  std::optional<QColor> outline = std::nullopt, int width = 1);
void ellipse(QImage& img, IBox b, std::optional<QColor> fill,
             std::optional<QColor> outline = std::nullopt, int width = 1);
// A line `width` pixels thick; axis-parallel lines are centred on the given
// row or column (an even width leans left or up).
void line(QImage& img, QPoint a, QPoint b, QColor c, int width = 1);
void polygon(QImage& img, const QPolygon& pts, QColor c);

// dst = src × m/255 + dst × (1 − m/255) on all four channels; without a
// mask the source is copied. Parts outside dst are dropped.
void paste(QImage& dst, const QImage& src, int x, int y, const QImage* mask = nullptr);
// paste for one row of n RGBA8888 pixels and its n mask values (or none),
// placed at (x, y).
void paste_row(QImage& dst, int x, int y, const uchar* src, const uchar* mask, int n);
// Straight-alpha "over" of one RGBA8888 pixel onto another; an opaque
// destination stays opaque.
void over(const uchar* s, uchar* d);
// over() for every pixel of src placed at (x, y).
void composite(QImage& dst, const QImage& src, int x, int y);
// composite of a layer of one colour covering box b, without the layer.
void composite_fill(QImage& dst, IBox b, QColor c);

// Final 8-bit straight-alpha form handed out by the renderer.
QImage to_rgba8888(const QImage& img);

// n pixels from src to dst (which may be src) with their first and third
// bytes swapped and the fourth set to 255: RGBA8888 to RGB32 or back, for
// pictures without transparency.
void swap_red_blue_opaque(const uchar* src, uchar* dst, int n);

}  // namespace corvath::skin::raster
