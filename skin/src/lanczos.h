// Lanczos resampling (3 lobes), separable, on premultiplied colour so that
// transparent pixels lend no colour to the edges of a reduced image.
#pragma once

#include <QImage>
#include <QRect>
#include <functional>

namespace corvath::skin {

// Any input format; the result is Format_RGBA8888 of exactly w × h, or
// only the part `window` of it (computing nothing outside the window).
// Throws std::invalid_argument when either image would be empty or the
// window does not lie inside w × h.
QImage lanczos_resize(const QImage& src, int w, int h, QRect window = {});

// Receives the resized rows top to bottom: the row's index within the
// window and its window.width() RGBA8888 pixels, valid during the call only.
using RowSink = std::function<void(int y, const uchar* rgba)>;

// lanczos_resize handing each row to `sink` as it is finished, for callers
// that place the rows themselves and need no image of the whole window.
void lanczos_rows(const QImage& src, int w, int h, QRect window, const RowSink& sink);

}  // namespace corvath::skin
