/*
 * Draws the side and start buttons as finished pictures, one per state. The state picks the
 * colours, body() lays the rounded background at double size, text and marks go on top, and
 * lanczos_resize halves the result. Coordinates and font sizes here are therefore twice those in
 * the returned picture.
 */
#include <QPolygon>
#include <map>
#include <string>
#include <string_view>

#include "corvath/skin/ornaments.h"
#include "corvath/skin/primitives.h"
#include "internal.h"
#include "lanczos.h"
#include "raster.h"
#include "text.h"

namespace corvath::skin {

namespace {

struct SideLook {
    Rgb top, bottom, edge, label, accent;
};

struct StartLook {
    Rgb top, bottom, ink, edge;
    const char* label;
    bool triangle;
};

// Buttons are drawn at twice their size and reduced: soft edges and smooth
// text although the shapes themselves are not antialiased.
QImage body(int w, int h, int r, Rgb top, Rgb bottom, Rgb edge) {
    QImage img = raster::canvas(w, h);
    QImage mask = _round_mask({w, h}, r);
    QImage grad = vgrad({w, h}, top, bottom);
    raster::paste(img, grad, 0, 0, &mask);
    // Inset by one pixel on each side; the line width of 4 becomes 2 once reduced.
    raster::rounded_rect(img, {1, 1, w - 2, h - 2}, r, std::nullopt, qcolor(edge), 4);
    return img;
}

StartLook start_look(StartState state) {
    switch (state) {
        case StartState::Disabled:
            return {{120, 116, 110}, {92, 88, 84}, {225, 222, 218},
                    {150, 146, 140}, "校验中…",    false};
        case StartState::Hover:
            return {{245, 180, 70}, {224, 88, 76}, {255, 255, 255}, GOLD_LT, "开始游戏", true};
        // Shares the return below the switch, which also serves a value outside the enum.
        case StartState::Enabled:
            break;
    }
    return {{236, 120, 70}, {214, 64, 58}, {255, 248, 235}, GOLD, "开始游戏", true};
}

}  // namespace

QImage make_side_button(const QString& label, const QString& sub, SideState state) {
    const SideLook look =
        state == SideState::Hover
            ? SideLook{{96, 64, 38}, {60, 40, 22}, GOLD_LT, {255, 233, 170}, {240, 110, 96}}
            : SideLook{{74, 50, 30}, {46, 30, 18}, GOLD, {240, 214, 150}, RED};
    QImage img = body(BTN_W * 2, BTN_H * 2, 28, look.top, look.bottom, look.edge);
    raster::rounded_rect(img, {20, 24, 28, 92}, 4, qcolor(look.accent));
    text::draw(img, 52, 18, label, font(40, true), qcolor(look.label));
    text::draw(img, 54, 68, sub, font(24), QColor(200, 176, 130));
    return lanczos_resize(img, BTN_W, BTN_H);
}

std::map<std::string, QImage> _side_buttons(SideState state) {
    std::map<std::string, QImage> looks;
    for (const auto& [key, box] : RIGHT_BUTTONS) {
        const auto text = [](std::string_view s) {
            return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
        };
        // Each key of RIGHT_BUTTONS needs an entry in both tables, as at() does not add a missing
        // one.
        looks[std::string(key)] =
            make_side_button(text(RIGHT_LABELS.at(key)), text(RIGHT_SUB.at(key)), state);
    }
    return looks;
}

QImage make_start_button(StartState state) {
    const StartLook look = start_look(state);
    const int w = START.width() * 2;
    const int h = START.height() * 2;
    // Half the doubled height as radius makes the ends semicircles: a START height of 50 gives
    // radius 50 on a body 100 high.
    QImage img = body(w, h, (START.height() / 2) * 2, look.top, look.bottom, look.edge);
    const QString label = QString::fromUtf8(look.label);
    const text::Inked inked(label, font(46, true));
    const raster::IBox ink = inked.box();
    const int tw = ink.x1 - ink.x0;
    const int th = ink.y1 - ink.y0;
    int x = (w - tw) / 2;
    if (look.triangle) {
        // With w 400 and text 200 wide, the triangle spans x 64 to 94 and the text moves from 100
        // to 112, leaving a gap of 18.
        const int tri_x = (w - tw) / 2 - 36;
        const int cy = h / 2;
        raster::polygon(img, QPolygon({{tri_x, cy - 18}, {tri_x, cy + 18}, {tri_x + 30, cy}}),
                        qcolor(look.ink));
        x += 12;
    }
    // Subtracting ink.y0 centres the visible glyphs, not the line: with h 100, th 40 and y0 10,
    // drawing at 20 puts their top at 30.
    inked.draw(img, x, (h - th) / 2 - ink.y0, qcolor(look.ink));
    return lanczos_resize(img, START.width(), START.height());
}

}  // namespace corvath::skin
