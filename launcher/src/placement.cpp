#include "corvath/launcher/placement.h"

#include <algorithm>

#include "corvath/skin/layout.h"

namespace corvath::launcher {

namespace {

// Rounds toward minus infinity, so a screen one pixel narrower than the
// window still moves it left.
int floor_div(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

QPoint window_position(QSize screen) {
    const int x = floor_div(screen.width() - skin::W, 2);
    const int y = std::max(0, floor_div(screen.height() - skin::H, 3));
    return {x, y};
}

}  // namespace corvath::launcher
