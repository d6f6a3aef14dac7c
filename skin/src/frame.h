// The steps the window's base image and the preview image share. All of
// them draw on a working canvas (see raster.h).
#pragma once

#include <QImage>
#include <filesystem>

#include "corvath/skin/layout.h"

namespace corvath::skin {

// Background, card with hero, scrim and control area, both outlines, the
// footer band and its advisory text. The scrim's strength and the control
// area's bottom colour are what the two images differ in.
QImage _compose_frame(Rgb bg, double scrim_strength, Rgb control_bottom,
                      const std::filesystem::path& assets);

// The empty progress-bar track.
void _draw_track(QImage& canvas);

// title.png scaled to 366 px wide; a null image when it is missing or
// cannot be read. Touches nothing else of the renderer.
QImage _scaled_logo(const std::filesystem::path& assets);

// The scaled title, or the text logo when `logo` is null.
void _draw_logo(QImage& canvas, const QImage& logo);

// Two lanterns hanging from the top edge.
void _draw_lanterns(QImage& canvas);

}  // namespace corvath::skin
