// The tests' view of the window: its inner steps, reached directly instead
// of through timers and pointer events, and the state they check.
#pragma once

#include <QRectF>

#include <string>

#include "corvath/launcher/launcher.h"

namespace corvath::launcher {

// Holds no state: each function forwards to the launcher passed in. The pointers and references
// lead into that launcher's own objects, so a test must fetch them again after the fixture's
// make() replaces the launcher.
struct LauncherAccess {
    static void start_flow(Launcher& l) { l._start_flow(); }
    // Applies one record at once, without the queue or the poll.
    static void handle(Launcher& l, const core::ProgressMessage& msg) { l._handle(msg); }
    static void set_progress(Launcher& l, double frac) { l._set_progress(frac); }
    static void set_start(Launcher& l, StartState state) { l._set_start(state); }
    static void on_start_click(Launcher& l) { l._on_start_click(); }
    static void side_click(Launcher& l, const std::string& key) { l._side_click(key); }
    static void quit(Launcher& l) { l._quit(); }
    static std::uint64_t total(const Launcher& l) { return l._total; }
    // Tests compare its cacheKey() with that of the pixmap on start_item to tell which picture is
    // showing, without comparing pixels.
    static const QPixmap& image(Launcher& l, const std::string& key) { return l._look(key); }
    static const skin::Box& bar_inner(const Launcher& l) { return l._bar_inner; }
    static const QGraphicsSimpleTextItem* t_detail(const Launcher& l) { return l.t_detail_; }
    static const QGraphicsSimpleTextItem* t_pct(const Launcher& l) { return l.t_pct_; }
    static const QGraphicsSimpleTextItem* t_rate(const Launcher& l) { return l.t_rate_; }
    static const QGraphicsSimpleTextItem* t_status(const Launcher& l) { return l.t_status_; }
    static const QGraphicsRectItem* cover(const Launcher& l) { return l.cover_; }
    static const QGraphicsPixmapItem* start_item(const Launcher& l) { return l.start_item_; }
    static const std::string& client_root(const Launcher& l) { return l.client_root_; }
    static bool launched(const Launcher& l) { return l.launched_; }
    // Records put here wait until the launcher's poll applies them in order, so a test has to let
    // the event loop run before it checks the window.
    static core::ProgressQueue& queue(Launcher& l) { return *l.q_; }
};

}  // namespace corvath::launcher
