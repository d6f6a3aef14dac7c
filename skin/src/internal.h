// Pieces of the renderer that are not part of its public face but are
// worth testing on their own.
#pragma once

#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corvath/skin/layout.h"
#include "corvath/skin/ornaments.h"
#include "lanczos.h"

namespace corvath::skin {

namespace fs = std::filesystem;

// ---- assets folder ----

// The "assets" folder the program reads its pictures from. Worked out once
// (into ASSETS) while the program initialises.
fs::path _assets_dir();

// The choice itself: the first existing "assets" below, in order, the
// resource folder (a packaged program's unpack folder, when there is one),
// `here`, then the two folders in `started` (of the path the program was
// started by, and of the running executable; absent when they could not be
// worked out). With none existing, here/"assets".
fs::path _assets_dir_from(const std::optional<fs::path>& resource_dir, const fs::path& here,
                          const std::optional<std::array<fs::path, 2>>& started);

// ---- fonts ----

// Loads the first face of a TrueType/OpenType file (or collection) at
// `size` pixels. Throws std::runtime_error when the file cannot be loaded.
QFont _font(const fs::path& path, int size);

// The Windows fonts folder: WINDIR, else "C:\Windows", joined with "Fonts".
fs::path _windows_fonts_dir();

struct FoundFont {
    QFont font;
    fs::path file;  // empty for the built-in default
};

// One uncached lookup through the candidate files of `bold` in `fonts_dir`
// then `assets`, falling back to the built-in default at `size`.
FoundFont _find_font(int size, bool bold, const fs::path& fonts_dir, const fs::path& assets);

// ---- primitives ----

// Grayscale8 mask of `size`: a filled rounded rectangle of 255 on 0 with
// radius `r` (arcs fitted to a side shorter than 2r), without antialiasing.
// corners = (top-left, top-right, bottom-right, bottom-left); a false flag
// squares that corner off.
QImage _round_mask(QSize size, int r, std::array<bool, 4> corners = {true, true, true, true});

// The rows of cover_crop(img, w, h) read back as RGBA8888, handed to `sink`
// one by one as they are resized, with no image of the whole crop. Throws
// as cover_crop does, before the first row.
void _cover_crop_rows(const QImage& img, int w, int h, const RowSink& sink);

// ---- buttons ----

// Every side button in one look, by key.
std::map<std::string, QImage> _side_buttons(SideState state);

// ---- images ----

// build_base reading its pictures from `assets`.
QImage _build_base(Rgb preview_bg, const fs::path& assets);

// build_base in three steps, so that the pictures can be read and resized
// while the application object is still being made: the pictures are
// opened (on the thread that makes the application object, before it, when
// there is none yet; see _open_picture), then read and resized into a draft
// on any thread, which needs no application object, then finished.
struct BasePictures {
    std::unique_ptr<QImageReader> banner;
    std::unique_ptr<QImageReader> title;
};
struct BaseDraft {
    QImage canvas;  // everything that needs no font: up to the footer band
    QImage logo;    // the scaled title; null when the picture is unusable
};
BasePictures _open_base_pictures(const fs::path& assets);
BaseDraft _draft_base(Rgb preview_bg, BasePictures pictures);
// The footer's text, the track, the logo and the lanterns over the draft.
// Needs a QGuiApplication.
QImage _finish_base(BaseDraft draft);

// ---- preview ----

// A 24 × 24 title-bar disc: a cross for "close", a bar for anything else.
QImage _title_btn(std::string_view kind);

}  // namespace corvath::skin
