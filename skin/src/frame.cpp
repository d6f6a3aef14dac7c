#include "frame.h"

#include <cmath>
#include <exception>
#include <memory>
#include <utility>

#include <QImageReader>

#include "corvath/skin/dirs.h"
#include "corvath/skin/ornaments.h"
#include "corvath/skin/primitives.h"
#include "internal.h"
#include "lanczos.h"
#include "raster.h"
#include "text.h"

namespace corvath::skin {

namespace {

constexpr int CARD_W = 856;
constexpr int CARD_H = 534;
constexpr int HERO_H = HERO_BOTTOM - 66;
constexpr int SCRIM_H = 120;
constexpr int LOGO_W = 366;

// Rows [y0, y0 + h) of a Grayscale8 mask, sharing its pixels.
QImage mask_rows(const QImage& mask, int y0, int h) {
    return QImage(mask.constScanLine(y0), mask.width(), h, mask.bytesPerLine(),
                  QImage::Format_Grayscale8);
}

// The scene picture pasted onto the card through `mask` row by row as it
// is resized, or a warm gradient when it is missing or unreadable.
void draw_hero(QImage& base, const QImage& mask, const QImage& banner) {
    try {
        if (banner.isNull()) throw std::runtime_error("no banner");
        const QImage rgb = banner.convertToFormat(QImage::Format_RGB32);
        _cover_crop_rows(rgb, CARD_W, HERO_H, [&](int y, const uchar* rgba) {
            raster::paste_row(base, CARD.left, CARD.top + y, rgba, mask.constScanLine(y), CARD_W);
        });
    } catch (const std::exception&) {
        raster::paste(base, vgrad({CARD_W, HERO_H}, {60, 40, 28}, {30, 20, 14}), CARD.left,
                      CARD.top, &mask);
    }
}

// Darkens the hero's lower edge so the controls below read against it:
// a linear ramp sampled at the centres of the rows, scaled by `strength`.
void draw_scrim(QImage& base, double strength) {
    const int top = HERO_BOTTOM - SCRIM_H;
    for (int j = 0; j < SCRIM_H; ++j) {
        const int ramp = (32 * j + 16) / 15;
        raster::composite_fill(base, {CARD.left, top + j, CARD.left + CARD_W - 1, top + j},
                               QColor(40, 26, 12, static_cast<int>(strength * ramp)));
    }
}

}  // namespace

std::unique_ptr<QImageReader> _open_picture(const fs::path& file) {
    auto reader = std::make_unique<QImageReader>(qpath(file));
    // Finds the decoder now; a file that cannot be opened keeps none, and
    // reading it later gives a null image.
    reader->canRead();
    return reader;
}

QImage _read_picture(std::unique_ptr<QImageReader> reader) {
    QImage image;
    if (reader) reader->read(&image);
    return image;
}

QImage _compose_card(Rgb bg, double scrim_strength, Rgb control_bottom,
                     std::unique_ptr<QImageReader> banner) {
    const QImage picture = _read_picture(std::move(banner));
    QImage base = raster::canvas(W, H, qcolor(bg));
    // The card's layers go straight onto the base through the matching
    // rows of the card's mask: the same pixels as composing the card on its
    // own layer first, without a second full-size canvas. The scrim lies
    // clear of the rounded corners, where the mask is solid.
    const QImage mask = _round_mask({CARD_W, CARD_H}, CARD_R);
    const QImage control_mask = mask_rows(mask, HERO_H, CARD_H - HERO_H);
    draw_hero(base, mask_rows(mask, 0, HERO_H), picture);
    draw_scrim(base, scrim_strength);
    raster::paste(base, vgrad({CARD_W, CARD_H - HERO_H}, {44, 30, 18}, control_bottom), CARD.left,
                  HERO_BOTTOM, &control_mask);
    raster::rounded_rect(base, {22, 66, 877, 599}, CARD_R, std::nullopt, qcolor(GOLD), 2);
    raster::rounded_rect(base, {24, 68, 875, 597}, 22, std::nullopt, QColor(120, 80, 30), 1);
    raster::fill_rect(base, {25, FOOT_TOP, 874, 596}, QColor(26, 18, 11));
    return base;
}

void _draw_advisory(QImage& canvas) {
    const QString anti = QString::fromUtf8(ANTI.data(), static_cast<qsizetype>(ANTI.size()));
    const text::Inked inked(anti, font(12));
    const raster::IBox ink = inked.box();
    inked.draw(canvas, (W - (ink.x1 - ink.x0)) / 2, FOOT_TOP + 6, QColor(176, 150, 110));
}

void _draw_track(QImage& canvas) {
    raster::rounded_rect(canvas, {BAR.left, BAR.top, BAR.right, BAR.bottom}, 6, QColor(24, 16, 10),
                         QColor(110, 80, 40), 1);
}

QImage _scaled_logo(std::unique_ptr<QImageReader> reader) {
    try {
        const QImage title = _read_picture(std::move(reader));
        if (title.isNull()) return {};
        const int h =
            static_cast<int>(static_cast<double>(title.height()) * LOGO_W / title.width());
        return lanczos_resize(title, LOGO_W, h);
    } catch (const std::exception&) {
        return {};
    }
}

void _draw_logo(QImage& canvas, const QImage& logo) {
    if (!logo.isNull()) {
        raster::composite(canvas, logo, (W - LOGO_W) / 2, 2);
    } else {
        text::draw(canvas, W / 2 - 90, 30, QStringLiteral("Corvath"), font(40, true),
                   qcolor(GOLD_LT));
    }
}

void _draw_lanterns(QImage& canvas) {
    raster::composite(canvas, make_lantern(64), 54, 0);
    raster::composite(canvas, make_lantern(52), 120, 6);
}

}  // namespace corvath::skin
