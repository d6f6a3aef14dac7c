#include "corvath/launcher/progress_math.h"

#include <algorithm>

namespace corvath::launcher {

namespace {
// Products such as 0.29 × 100 come out a hair below the whole number they
// stand for (28.999…); without the nudge the bar would show 28 for 29 of 100.
constexpr double NUDGE = 1e-9;
}  // namespace

double clamp_fraction(double frac) { return std::clamp(frac, 0.0, 1.0); }

int fill_width(int inner_width, double frac) {
    return static_cast<int>(inner_width * clamp_fraction(frac) + NUDGE);
}

int percent(double frac) { return static_cast<int>(clamp_fraction(frac) * 100.0 + NUDGE); }

}  // namespace corvath::launcher
