// The window's inner steps, reached directly by the diagnostic modes and the
// tests instead of through timers and pointer events.
#pragma once

#include <QRectF>

#include "corvath/launcher/launcher.h"

namespace corvath::launcher {

struct LauncherAccess {
    static void start_flow(Launcher& l) { l._start_flow(); }
    static void handle(Launcher& l, const core::ProgressMessage& msg) { l._handle(msg); }
    static void set_progress(Launcher& l, double frac) { l._set_progress(frac); }
    static void set_start(Launcher& l, const std::string& state) { l._set_start(state); }
    static void on_start_click(Launcher& l) { l._on_start_click(); }
    static void side_click(Launcher& l, const std::string& key) { l._side_click(key); }
    static void quit(Launcher& l) { l._quit(); }
    static std::uint64_t total(const Launcher& l) { return l._total; }
    static const QPixmap& image(const Launcher& l, const std::string& key) {
        return l._imgs.at(key);
    }
    static const skin::Box& bar_inner(const Launcher& l) { return l._bar_inner; }
};

}  // namespace corvath::launcher
