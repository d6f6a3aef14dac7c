// Geometry, palette and fixed texts of the launcher window. The main window
// lays its live items and pointer hits on these same values, so they are
// shared by everything that draws on or over the canvas.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "corvath/settings.h"

namespace corvath::skin {

// (left, top, right, bottom) in canvas pixels, origin top-left. For CARD,
// RIGHT_BUTTONS, START and BAR_FILL the element covers columns left …
// right − 1 and rows top … bottom − 1; BAR is an outline drawn with both
// corners inclusive.
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    // Pointer hit test with right and bottom exclusive.
    constexpr bool contains(int x, int y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }
    friend constexpr bool operator==(const Box&, const Box&) = default;
};

struct Point {
    int x = 0;
    int y = 0;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

// An opaque 8-bit colour.
struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    // "#rrggbb", lower-case: the form the GUI toolkit takes colours in.
    std::string hex() const {
        static constexpr char DIGITS[] = "0123456789abcdef";
        std::string s = "#";
        for (std::uint8_t c : {r, g, b}) {
            s += DIGITS[c >> 4];
            s += DIGITS[c & 15];
        }
        return s;
    }
    friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// A small map that keeps its insertion order: the side buttons are always
// visited "site", "register", "qq".
template <typename T>
struct Keyed {
    std::string_view key;
    T value;
};

template <typename T, std::size_t N>
struct KeyedList {
    std::array<Keyed<T>, N> items;

    constexpr auto begin() const { return items.begin(); }
    constexpr auto end() const { return items.end(); }
    constexpr std::size_t size() const { return N; }
    // Throws std::out_of_range for a key that is not in the list.
    constexpr const T& at(std::string_view key) const {
        for (const auto& item : items) {
            if (item.key == key) return item.value;
        }
        throw std::out_of_range("unknown key");
    }
};

// Canvas and regions.
inline constexpr int W = 900;
inline constexpr int H = 620;
inline constexpr Box CARD{22, 66, 878, 600};
inline constexpr int CARD_R = 24;
inline constexpr int HERO_BOTTOM = 452;
inline constexpr int FOOT_TOP = 574;
inline constexpr Box BAR{44, 500, 596, 512};
// The progress fill inside BAR's outline, less a pixel of air on each side.
inline constexpr Box BAR_FILL{BAR.left + 2, BAR.top + 2, BAR.right - 2, BAR.bottom - 2};
inline constexpr Box START{660, 486, 856, 540};
inline constexpr Point TITLE_MIN{820, 92};
inline constexpr Point TITLE_CLOSE{852, 92};
inline constexpr int TITLE_BTN_R = 12;

// Side buttons: a column of three plaques, 14 px apart.
inline constexpr int BTN_W = 166;
inline constexpr int BTN_H = 58;
inline constexpr int BTN_X2 = 856;
inline constexpr int BTN_X1 = BTN_X2 - BTN_W;

inline constexpr KeyedList<Box, 3> RIGHT_BUTTONS{{{
    {"site", {BTN_X1, 150, BTN_X2, 150 + BTN_H}},
    {"register", {BTN_X1, 150 + BTN_H + 14, BTN_X2, 150 + 2 * BTN_H + 14}},
    {"qq", {BTN_X1, 150 + 2 * (BTN_H + 14), BTN_X2, 150 + 3 * BTN_H + 28}},
}}};

// Button texts, UTF-8.
inline constexpr KeyedList<std::string_view, 3> RIGHT_LABELS{{{
    {"site", "官方网站"},
    {"register", "注册账号"},
    {"qq", "QQ 群"},
}}};

inline constexpr KeyedList<std::string_view, 3> RIGHT_SUB{{{
    {"site", "进入官网"},
    {"register", "免费注册"},
    {"qq", settings::QQ_GROUP},
}}};

// Palette.
inline constexpr Rgb RED{224, 88, 76};
inline constexpr Rgb RED_D{200, 69, 58};
inline constexpr Rgb JADE{47, 169, 139};
inline constexpr Rgb JADE_D{37, 145, 119};
inline constexpr Rgb GOLD{234, 168, 58};
inline constexpr Rgb GOLD_LT{247, 213, 120};

// The public health-gaming advisory of the footer band, UTF-8.
inline constexpr std::string_view ANTI =
    "抵制不良游戏  拒绝盗版游戏  注意自我保护  谨防受骗上当  "
    "适度游戏益脑  沉迷游戏伤身  合理安排时间  享受健康生活";

}  // namespace corvath::skin
