/*
 * Makes and converts the pictures that other drawing code puts together: gradients, resized crops,
 * opaque copies and rounded masks. The two cropping functions share cover for their geometry, so
 * the finished image and the row-by-row delivery show the same cut. Resampling is left to
 * lanczos_resize and lanczos_rows, while the code here settles what becomes of alpha and in which
 * format the result leaves.
 */
#include "corvath/skin/primitives.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "internal.h"
#include "lanczos.h"
#include "raster.h"

namespace corvath::skin {

QImage vgrad(QSize size, Rgb top, Rgb bottom) {
    const int w = size.width();
    const int h = size.height();
    QImage img(w, h, QImage::Format_RGBA8888);
    // Dividing by h - 1 makes the last row exactly `bottom`; the minimum of 1 keeps a single row
    // from dividing by zero and gives it `top`.
    const double span = std::max(1, h - 1);
    for (int y = 0; y < h; ++y) {
        const double t = y / span;
        auto at = [t](int a, int b) {
            return static_cast<uchar>(static_cast<int>(a + (b - a) * t));
        };
        const uchar px[4] = {at(top.r, bottom.r), at(top.g, bottom.g), at(top.b, bottom.b), 255};
        uchar* row = img.scanLine(y);
        for (int x = 0; x < w; ++x) std::memcpy(row + 4 * x, px, 4);
    }
    return img;
}

namespace {

// The size `img` is scaled to so it covers w × h, and the centred window.
struct Cover {
    int nw;
    int nh;
    QRect window;
};

Cover cover(const QImage& img, int w, int h) {
    if (img.isNull() || img.width() <= 0 || img.height() <= 0 || w <= 0 || h <= 0) {
        throw std::invalid_argument("cover_crop needs a picture and a box");
    }
    // The larger ratio makes both sides reach the box. For 400 × 300 into 100 × 100 it is 1/3,
    // giving 133 × 100 and a window starting at x = 16. Adding 0.5 keeps a side that should fit
    // exactly from falling a pixel short, which would put the window outside the image.
    const double scale =
        std::max(static_cast<double>(w) / img.width(), static_cast<double>(h) / img.height());
    const int nw = static_cast<int>(img.width() * scale + 0.5);
    const int nh = static_cast<int>(img.height() * scale + 0.5);
    return {nw, nh, QRect((nw - w) / 2, (nh - h) / 2, w, h)};
}

// Judged by content as well as format: a 32-bit picture without an alpha channel counts when all
// its pixels are grey.
bool grey(const QImage& img) { return img.isGrayscale() && !img.hasAlphaChannel(); }

}  // namespace

QImage cover_crop(const QImage& img, int w, int h) {
    const Cover c = cover(img, w, h);
    QImage cut = lanczos_resize(img, c.nw, c.nh, c.window);
    if (grey(img)) return cut.convertToFormat(QImage::Format_Grayscale8);
    return img.hasAlphaChannel() ? cut : cut.convertToFormat(QImage::Format_RGB888);
}

QImage lanczos_rgb(const QImage& img, int w, int h) {
    // Alpha is dropped before scaling: every pixel keeps its own colour, as
    // if the picture had never had a transparency channel.
    QImage opaque = img.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < opaque.height(); ++y) {
        // scanLine detaches shared pixels before the write, so the caller's image keeps its alpha
        // even when the conversion had nothing to do.
        uchar* row = opaque.scanLine(y);
        for (int x = 0; x < opaque.width(); ++x) row[4 * x + 3] = 255;
    }
    return lanczos_resize(opaque, w, h).convertToFormat(QImage::Format_RGB32);
}

void _cover_crop_rows(const QImage& img, int w, int h, const RowSink& sink) {
    const Cover c = cover(img, w, h);
    if (grey(img)) {
        // Goes through cover_crop's Grayscale8 result, so the rows carry the same values as the
        // image it returns.
        const QImage cut = cover_crop(img, w, h).convertToFormat(QImage::Format_RGBA8888);
        for (int y = 0; y < h; ++y) sink(y, cut.constScanLine(y));
        return;
    }
    if (img.hasAlphaChannel()) {
        lanczos_rows(img, c.nw, c.nh, c.window, sink);
        return;
    }
    // cover_crop drops the alpha of an opaque picture's rows; read back as
    // RGBA they are opaque.
    std::vector<uchar> opaque(static_cast<std::size_t>(w) * 4);
    // The resizer's row is read-only, so alpha is set in a copy. That one buffer serves every row:
    // a sink must copy what it wants to keep.
    lanczos_rows(img, c.nw, c.nh, c.window, [&](int y, const uchar* rgba) {
        std::memcpy(opaque.data(), rgba, opaque.size());
        for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
        sink(y, opaque.data());
    });
}

QImage opaque_rgb32(QImage rgba) {
    if (rgba.format() != QImage::Format_RGBA8888) {
        rgba.convertTo(QImage::Format_RGB32);
        return rgba;
    }
    for (int y = 0; y < rgba.height(); ++y) {
        uchar* row = rgba.scanLine(y);
        // Works in place, leaving the blue, green, red, alpha byte order that RGB32 has on a
        // little-endian machine. Only then may the format be relabelled, which moves no bytes.
        raster::swap_red_blue_opaque(row, row, rgba.width());
    }
    rgba.reinterpretAsFormat(QImage::Format_RGB32);
    return rgba;
}

QImage _round_mask(QSize size, int r, std::array<bool, 4> corners) {
    const int w = size.width();
    const int h = size.height();
    QImage mask(w, h, QImage::Format_Grayscale8);
    // A new QImage is uninitialised, and the loop below writes only the pixels inside the shape.
    mask.fill(0);
    const raster::IBox box{0, 0, w - 1, h - 1};
    for (int y = 0; y < h; ++y) {
        auto s = raster::rounded_span(box, r, y);
        if (!s) continue;
        std::memset(mask.scanLine(y) + s->first, 255, s->second - s->first + 1);
    }
    // Squared-off corners: inclusive boxes, clipped to the image.
    const raster::IBox squares[4] = {
        {0, 0, r, r}, {w - r, 0, w, r}, {w - r, h - r, w, h}, {0, h - r, r, h}};
    for (int i = 0; i < 4; ++i) {
        if (corners[i]) continue;
        const auto& q = squares[i];
        for (int y = std::max(q.y0, 0); y <= std::min(q.y1, h - 1); ++y) {
            for (int x = std::max(q.x0, 0); x <= std::min(q.x1, w - 1); ++x)
                mask.scanLine(y)[x] = 255;
        }
    }
    return mask;
}

}  // namespace corvath::skin
