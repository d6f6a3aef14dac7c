// The progress bar's arithmetic, kept apart from the drawing.
#pragma once

namespace corvath::launcher {

// `frac` clamped to 0 … 1.
double clamp_fraction(double frac);

// Pixels of the fill shown for `frac` of a bar `inner_width` wide.
int fill_width(int inner_width, double frac);

// Whole per cent for `frac`, 0 … 100; 100 only for a complete run.
int percent(double frac);

}  // namespace corvath::launcher
