// Lanterns and the buttons of the window, drawn procedurally. Every result
// is Format_RGBA8888, fully transparent outside the drawn shape; nothing is
// cached, each call draws anew. Needs a QGuiApplication (fonts).
#pragma once

#include <QImage>
#include <QString>
#include <string_view>

namespace corvath::skin {

// A red paper lantern of width `size` and height int(1.7 × size), with hard
// edges and a partly transparent highlight and ribs.
QImage make_lantern(int size);

// A wooden-plaque side button of BTN_W × BTN_H (166 × 58). `label` and `sub`
// are the RIGHT_LABELS and RIGHT_SUB texts of one key; `state` is "normal"
// or "hover" (anything else draws as "normal").
QImage make_side_button(const QString& label, const QString& sub,
                        std::string_view state = "normal");

// The start button, START's size (196 × 54). `state` is "disabled",
// "enabled" or "hover"; any other value draws as "enabled".
QImage make_start_button(std::string_view state = "enabled");

}  // namespace corvath::skin
