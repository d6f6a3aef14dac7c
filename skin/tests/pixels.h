// Small helpers for reading pixels of the renderer's 8-bit images.
#pragma once

#include <QImage>
#include <array>
#include <ostream>

namespace corvath::skin::testing {

using Px = std::array<int, 4>;

inline Px px(const QImage& img, int x, int y) {
    const QColor c = img.pixelColor(x, y);
    return {c.red(), c.green(), c.blue(), c.alpha()};
}

inline Px rgb(int r, int g, int b) { return {r, g, b, 255}; }

}  // namespace corvath::skin::testing

namespace std {
inline ostream& operator<<(ostream& os, const array<int, 4>& p) {
    return os << '(' << p[0] << ", " << p[1] << ", " << p[2] << ", " << p[3] << ')';
}
}  // namespace std
