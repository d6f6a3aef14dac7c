// The steps the window's base image and the preview image share. All of
// them draw on a working canvas (see raster.h).
#pragma once

#include <filesystem>
#include <memory>

#include <QImage>
#include <QImageReader>

#include "corvath/skin/layout.h"

namespace corvath::skin {

// A picture file opened for reading with its decoder found. Finding the
// decoder reads the toolkit's plugin paths, which the application object
// resets while it starts: with no application object yet, open on the
// thread that makes it, before it; the reading may then go to any thread.
std::unique_ptr<QImageReader> _open_picture(const std::filesystem::path& file);

// The picture, or a null image when it is missing or cannot be read.
QImage _read_picture(std::unique_ptr<QImageReader> reader);

// Background, card with hero (`banner`, else a warm gradient), scrim and
// control area, both outlines and the footer band: all that needs no font.
// The scrim's strength and the control area's bottom colour are what the
// window's base and the preview differ in.
QImage _compose_card(Rgb bg, double scrim_strength, Rgb control_bottom,
                     std::unique_ptr<QImageReader> banner);

// The footer's advisory text, centred in its band.
void _draw_advisory(QImage& canvas);

// The empty progress-bar track.
void _draw_track(QImage& canvas);

// The title picture scaled to 366 px wide; a null image when it is missing
// or cannot be read. Touches nothing else of the renderer.
QImage _scaled_logo(std::unique_ptr<QImageReader> title);

// The scaled title, or the text logo when `logo` is null.
void _draw_logo(QImage& canvas, const QImage& logo);

// Two lanterns hanging from the top edge.
void _draw_lanterns(QImage& canvas);

}  // namespace corvath::skin
