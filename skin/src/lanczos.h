// Lanczos resampling (3 lobes), separable, on premultiplied colour so that
// transparent pixels lend no colour to the edges of a reduced image.
#pragma once

#include <QImage>
#include <QRect>

namespace corvath::skin {

// Any input format; the result is Format_RGBA8888 of exactly w × h, or
// only the part `window` of it (computing nothing outside the window).
// Throws std::invalid_argument when either image would be empty or the
// window does not lie inside w × h.
QImage lanczos_resize(const QImage& src, int w, int h, QRect window = {});

}  // namespace corvath::skin
