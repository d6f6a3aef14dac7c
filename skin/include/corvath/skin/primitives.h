// Drawing primitives shared by every image of the skin, and by the main
// window for its progress fill.
//
// Images are QImage. RGBA results are Format_RGBA8888 (straight alpha); masks
// are Format_Grayscale8. Everything here needs a QGuiApplication (the
// offscreen platform will do) because fonts come from the font database.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>
#include <QStringList>

#include "corvath/skin/layout.h"

namespace corvath::skin {

inline QColor qcolor(Rgb c, int alpha = 255) { return QColor(c.r, c.g, c.b, alpha); }

// Font of `size` pixels (em size), bold or regular. Looks for Microsoft
// YaHei / SimHei in the Windows fonts folder (from WINDIR, else
// "C:\Windows"), then in ASSETS; without them the installed families of
// face_families are used at the requested size. Never fails. Cached per
// (size, bold) for the life of the process: the reference stays valid. Safe
// to call from several threads at once.
const QFont& font(int size, bool bold = false);

// The launcher's one text face as a family list, for the skin's texts and
// the window's alike: Microsoft YaHei with the CJK face ("WenQuanYi Micro
// Hei") behind it, or the CJK face alone where fontconfig lists no YaHei
// (font_config.h). With neither installed the toolkit falls back to its
// sans-serif family.
const QStringList& face_families();

// Vertical gradient of size.width() × size.height(): row y has
// int(top + (bottom − top) × y / max(1, h − 1)) per channel, opaque.
QImage vgrad(QSize size, Rgb top, Rgb bottom);

// Scales `img` (Lanczos, 3 lobes) so it covers w × h keeping its aspect
// ratio, then cuts the centred w × h window (an odd surplus is cut from the
// right or bottom). Same format as `img`. Throws std::invalid_argument for
// an empty image or box.
QImage cover_crop(const QImage& img, int w, int h);

// `img` scaled to exactly w × h with Lanczos filtering (3 lobes), as an
// opaque RGB32 image: any alpha channel is dropped, not composited. Throws
// std::invalid_argument for an empty image or size.
QImage lanczos_rgb(const QImage& img, int w, int h);

// An opaque RGBA8888 image in the window system's own layout, RGB32,
// converted in place: the pixels QImage::convertTo gives, in a fraction of
// its time. The alpha of every pixel is taken as 255.
QImage opaque_rgb32(QImage rgba);

}  // namespace corvath::skin
