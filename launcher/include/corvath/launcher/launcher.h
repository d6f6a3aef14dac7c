// The main window: one fixed W × H canvas carrying the skin's base image and
// the live layers (side buttons, progress fill, three text lines, start
// button), the start flow, and the handling of the workers' records.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QString>

#include "corvath/core/base/progress.h"
#include "corvath/launcher/hooks.h"
#include "corvath/settings.h"
#include "corvath/skin/composer.h"
#include "corvath/skin/layout.h"
#include "corvath/skin/ornaments.h"

class QEventLoop;
class QGraphicsPixmapItem;
class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;
class QGraphicsView;
class QWidget;

namespace corvath::launcher {

inline constexpr skin::Rgb BG{26, 19, 12};
inline const std::string BG_HEX = BG.hex();
inline constexpr const char* SITE_URL = settings::SITE_URL;

// The start button's looks.
using StartState = skin::StartState;

class Launcher {
public:
    // Builds and shows the window and arms its timers; a QApplication must
    // exist. `shot` keeps the window on top and shows the ready state
    // without any worker or network. `composer` composes the window's
    // pictures when the caller has started it (skin::Composer(BG)), before
    // the application object; else one starts here.
    explicit Launcher(bool shot = false, Hooks hooks = default_hooks(),
                      std::unique_ptr<skin::Composer> composer = nullptr);
    // Frees the window. A worker that still runs keeps its own share of the
    // queue and goes on alone.
    ~Launcher();
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // Runs the UI event loop until the window is destroyed.
    void run();

    // The main window: owner of every dialog; the self-test modes drive its
    // event loop and capture it.
    QWidget* root() const { return root_; }
    // The W × H canvas that carries every visible item.
    QGraphicsView* canvas() const { return canvas_; }
    // The status line.
    const QGraphicsSimpleTextItem* t_status() const { return t_status_; }
    // True while the start button is enabled.
    bool start_ready() const { return start_ready_; }
    // True once the window has been destroyed (closed, or after a start).
    bool destroyed() const { return destroyed_; }

private:
    friend struct LauncherAccess;  // the tests' view, kept with the tests
    friend class SelfTests;        // the diagnostic modes click like a player

    void _create_window();
    void _show();
    void _dress(skin::FirstFrame frame);
    const QPixmap& _look(const std::string& key);
    void _set_icon();
    void _after_first_paint();
    void _arm_timers();
    const QPixmap& _photo(const std::string& key, QImage image);
    void _build();
    void _build_side_buttons();
    void _build_progress();
    void _build_texts();
    void _build_start();
    void _side_hover(const std::string& key, bool on);
    void _side_click(const std::string& key);
    void _start_hover(bool on);
    void _set_start(StartState state);
    void _set_progress(double frac);
    void _set_cursor(bool hand);
    void _quit();
    void _destroy();

    void _start_flow();
    void _begin_update();
    void _begin_cold_install();
    void _poll();
    void _handle(const core::ProgressMessage& msg);
    void _handle_error(const std::string& text);
    // Shows or hides the download's speed and time left (a "rate" record;
    // none: hidden), where it clears the status line.
    void _show_rate(const std::optional<core::ProgressMessage>& rate);
    void _place_rate();
    bool _restart();
    void _on_start_click();

    const bool shot_;
    std::string client_root_;
    std::string base_url_;
    // Shared with every worker thread that may still put records on it.
    std::shared_ptr<core::ProgressQueue> q_;
    bool start_ready_ = false;
    bool launched_ = false;
    // The launcher's own file, once the update has put its new build there:
    // the run ends by starting it.
    std::string new_build_;

    QWidget* root_ = nullptr;
    QGraphicsView* canvas_ = nullptr;
    QGraphicsPixmapItem* base_item_ = nullptr;
    std::map<std::string, QGraphicsPixmapItem*> side_items_;  // by key
    QGraphicsPixmapItem* fill_item_ = nullptr;
    QGraphicsRectItem* cover_ = nullptr;
    QGraphicsSimpleTextItem* t_status_ = nullptr;
    QGraphicsSimpleTextItem* t_detail_ = nullptr;
    QGraphicsSimpleTextItem* t_pct_ = nullptr;
    // Speed and time left, right-aligned with the bar on the status line.
    QGraphicsSimpleTextItem* t_rate_ = nullptr;
    std::optional<core::ProgressMessage> rate_;  // the one shown
    std::chrono::steady_clock::time_point rate_at_{};
    QGraphicsPixmapItem* start_item_ = nullptr;

    Hooks hooks_;
    // Every picture the items show, by key: "base", "fill", "side_%s_n",
    // "side_%s_h", "start_d", "start_e", "start_h" (see _look).
    std::map<std::string, QPixmap> _imgs;
    std::uint64_t _total = 1;
    QGraphicsScene* scene_ = nullptr;
    std::map<std::string, QFont> _fonts;
    skin::Box _bar_inner;
    std::unique_ptr<skin::Composer> composer_;

    QEventLoop* loop_ = nullptr;
    bool destroyed_ = false;
};

}  // namespace corvath::launcher
