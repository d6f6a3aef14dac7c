/*
 * Composes the window's picture by painting every layer onto one image, back to front, so the
 * order of calls in build_chrome is the stacking order. The card comes first, the bar's track goes
 * in before its fill, and the start button lands last. The result is handed back as RGBA8888.
 */
#include "corvath/skin/preview.h"

#include <algorithm>

#include "corvath/skin/dirs.h"
#include "corvath/skin/ornaments.h"
#include "corvath/skin/primitives.h"
#include "frame.h"
#include "internal.h"
#include "lanczos.h"
#include "raster.h"
#include "text.h"

namespace corvath::skin {

namespace {

void draw_fill(QImage& canvas, double pct) {
    const int width = static_cast<int>(BAR_FILL.width() * pct);
    // Narrower than its own rounded ends, the fill would be a smudge.
    if (width <= 4) return;
    // The mask caps its radius at half the shorter side, so a fill 6 pixels wide is rounded by 3
    // at most, not 5.
    const QImage mask = _round_mask({width, BAR_FILL.height()}, 5);
    raster::paste(canvas, vgrad({width, BAR_FILL.height()}, GOLD_LT, RED), BAR_FILL.left,
                  BAR_FILL.top, &mask);
}

}  // namespace

// Drawn at 72 × 72 and then resampled, because raster's shapes have hard edges. Any kind other
// than "close" gets the single bar.
QImage _title_btn(std::string_view kind) {
    QImage img = raster::canvas(72, 72);
    raster::ellipse(img, {0, 0, 71, 71}, QColor(255, 255, 255, 60));
    const QColor white(255, 255, 255);
    if (kind == "close") {
        raster::line(img, {21, 21}, {51, 51}, white, 6);
        raster::line(img, {21, 51}, {51, 21}, white, 6);
    } else {
        raster::line(img, {21, 45}, {51, 45}, white, 6);
    }
    return lanczos_resize(img, 2 * TITLE_BTN_R, 2 * TITLE_BTN_R);
}

QImage build_chrome(const QString& status, const QString& detail, double pct,
                    StartState start_state, Rgb preview_bg) {
    QImage img =
        _compose_card(preview_bg, 0.78, {30, 20, 12}, _open_picture(ASSETS / "banner.jpg"));
    _draw_advisory(img);
    _draw_logo(img, _scaled_logo(_open_picture(ASSETS / "title.png")));
    _draw_lanterns(img);
    // The button is a square of side 2 × TITLE_BTN_R, so subtracting the radius centres it on the
    // point.
    raster::composite(img, _title_btn("min"), TITLE_MIN.x - TITLE_BTN_R, TITLE_MIN.y - TITLE_BTN_R);
    raster::composite(img, _title_btn("close"), TITLE_CLOSE.x - TITLE_BTN_R,
                      TITLE_CLOSE.y - TITLE_BTN_R);
    const auto side = _side_buttons(SideState::Normal);
    for (const auto& [key, box] : RIGHT_BUTTONS)
        raster::composite(img, side.at(std::string(key)), box.left, box.top);
    text::draw(img, 44, 466, status, font(15, true), QColor(245, 232, 205));
    text::draw(img, 44, 520, detail, font(11), QColor(190, 170, 135));
    _draw_track(img);
    // The argument order matters: std::max(0.0, pct) returns 0.0 for a NaN, so the casts to int
    // below never see one.
    const double clamped = std::min(1.0, std::max(0.0, pct));
    draw_fill(img, clamped);
    // The percentage is cut, not rounded: 0.999 reads 99%.
    text::draw(img, BAR.right + 12, BAR.top - 4,
               QString::number(static_cast<int>(clamped * 100)) + QLatin1Char('%'), font(13, true),
               qcolor(GOLD_LT));
    raster::composite(img, make_start_button(start_state), START.left, START.top);
    return raster::to_rgba8888(img);
}

}  // namespace corvath::skin
