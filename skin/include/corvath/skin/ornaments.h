// Lanterns and the buttons of the window, drawn procedurally. Every result
// is Format_RGBA8888, fully transparent outside the drawn shape; nothing is
// cached, each call draws anew. Needs a QGuiApplication (fonts).
#pragma once

#include <QImage>
#include <QString>

namespace corvath::skin {

// The two looks of a side button and the three of the start button.
enum class SideState { Normal, Hover };
enum class StartState { Disabled, Enabled, Hover };

// A red paper lantern of width `size` and height int(1.7 × size), with hard
// edges and a partly transparent highlight and ribs.
QImage make_lantern(int size);

// A wooden-plaque side button of BTN_W × BTN_H (166 × 58). `label` and `sub`
// are the RIGHT_LABELS and RIGHT_SUB texts of one key.
QImage make_side_button(const QString& label, const QString& sub,
                        SideState state = SideState::Normal);

// The start button, START's size (196 × 54).
QImage make_start_button(StartState state = StartState::Enabled);

}  // namespace corvath::skin
