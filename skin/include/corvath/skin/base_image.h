// The static background of the launcher window.
#pragma once

#include <future>

#include <QImage>

#include "corvath/skin/layout.h"

namespace corvath::skin {

// W × H, Format_RGBA8888, every pixel opaque: card with the hero picture
// (ASSETS/banner.jpg, else a brown gradient), scrim, control area, outlines,
// footer with ANTI, empty progress track, logo (ASSETS/title.png, else the
// text "Corvath") and two lanterns. `preview_bg` fills everything outside
// the card. Reads the assets on every call. Needs a QGuiApplication.
QImage build_base(Rgb preview_bg);

// build_base in two steps, so that the pictures can be read and resized
// while the application object is still being made.
struct BaseDraft {
    QImage canvas;  // everything that needs no font: up to the footer band
    QImage logo;    // the scaled title; null when the picture is unusable
};

// Starts the draft on a thread of its own, which first reads the font
// configuration ahead of the toolkit (font_config.h). Needs no application
// object: when there is none yet, call it on the thread that will make one,
// before it.
std::future<BaseDraft> start_base(Rgb preview_bg);

// The footer's text, the track, the logo and the lanterns over the draft:
// the same image build_base gives. Needs a QGuiApplication.
QImage finish_base(BaseDraft draft);

}  // namespace corvath::skin
