// Lanczos resampling (3 lobes), separable, on premultiplied colour so that
// transparent pixels lend no colour to the edges of a reduced image.
#pragma once

#include <QImage>

namespace corvath::skin {

// Any input format; the result is Format_RGBA8888 of exactly w × h.
// Throws std::invalid_argument when either image would be empty.
QImage lanczos_resize(const QImage& src, int w, int h);

}  // namespace corvath::skin
