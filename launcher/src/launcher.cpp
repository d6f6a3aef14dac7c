// Construction of the window and its live layers; hover, looks, progress and
// closing. What happens over time is in start_flow.cpp.
#include "corvath/launcher/launcher.h"

#include <filesystem>
#include <functional>
#include <map>
#include <utility>

#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPoint>
#include <QScreen>
#include <QTimer>

#include "canvas_items.h"
#include "corvath/core/base/base_url.h"
#include "corvath/core/base/paths.h"
#include "corvath/launcher/placement.h"
#include "corvath/launcher/program.h"
#include "corvath/launcher/progress_math.h"
#include "corvath/launcher/qq_dialog.h"
#include "corvath/launcher/register_dialog.h"
#include "corvath/skin/dirs.h"
#include "corvath/skin/ornaments.h"
#include "surface.h"
#include "ui_font.h"

namespace corvath::launcher {

namespace {

QColor qcolor_hex(const std::string& hex) { return QColor(QString::fromStdString(hex)); }

// Text items stand with the middle of their left edge on the anchor point.
void stand_west(QGraphicsSimpleTextItem* item, QPoint anchor) {
    item->setPos(anchor.x(), anchor.y() - QFontMetrics(item->font()).height() / 2.0);
}

// Unplaced; `stand_west` puts it in place.
QGraphicsSimpleTextItem* text_item(QGraphicsScene* scene, const QFont& font, const QColor& colour,
                                   const QString& text = {}) {
    // The font goes in before the text: an item given its text first lays
    // it out in the default font, which can cost a whole font lookup.
    auto* item = scene->addSimpleText({}, font);
    item->setText(text);
    item->setBrush(colour);
    return item;
}

// Runs `then` once, from the event loop, after the first paint of the
// widget it watches has been handled.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* watched, std::function<void()> then)
        : QObject(watched), then_(std::move(then)) {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && then_) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, watched, std::exchange(then_, {}));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> then_;
};

// Right edge of the status and detail lines: 12 px short of the start button.
constexpr int TEXT_RIGHT = skin::START.left - 12;

// Where the text lines stand (stand_west).
constexpr QPoint STATUS_AT(46, 474);
constexpr QPoint DETAIL_AT(46, 526);
constexpr QPoint PCT_AT(skin::BAR.right + 26, (skin::BAR.top + skin::BAR.bottom) / 2);

// The key of a start button's look in _imgs.
std::string start_key(StartState state) {
    switch (state) {
        case StartState::Disabled:
            return "start_d";
        case StartState::Enabled:
            return "start_e";
        case StartState::Hover:
            return "start_h";
    }
    return "start_d";
}

}  // namespace

Launcher::Launcher(bool shot_mode, Hooks hooks, std::unique_ptr<skin::Composer> composer)
    : shot_(shot_mode),
      client_root_(core::locate_client_root()),
      base_url_(core::load_base_url()),
      q_(std::make_shared<core::ProgressQueue>()),
      hooks_(std::move(hooks)),
      composer_(composer ? std::move(composer) : std::make_unique<skin::Composer>(BG)) {
    // Composing the skin's pictures is most of the start-up; the composer
    // does it on a thread of its own while this one builds the widgets, the
    // canvas items (empty until the pictures come) and maps the window.
    // Nothing is painted before the event loop runs, so the first frame is
    // complete. Only what the first frame shows is waited for here, and the
    // window's drawing surface is made ready while it is still being
    // composed (surface.h); the other looks are composed after the first
    // paint, and the window icon set then, so that they take no time from it
    // (_after_first_paint).
    composer_->start_first_frame();
    _create_window();
    _fonts["status"] = ui_font(12, QFont::Bold);
    _fonts["detail"] = ui_font(9, QFont::Normal);
    _fonts["pct"] = ui_font(10, QFont::Bold);
    _build();
    _show();
    ready_surface(*root_, qcolor_hex(BG_HEX));
    _dress(composer_->first_frame());
    new AfterFirstPaint(canvas_->viewport(), [this] { _after_first_paint(); });
    _arm_timers();
}

// A worker that still runs holds its own share of the queue, so the
// launcher's share goes with it like every other field. Looks still being
// composed are waited for: their thread reads constants only.
Launcher::~Launcher() { delete root_; }

void Launcher::_create_window() {
    auto* window = new RootWindow;
    root_ = window;
    root_->setWindowTitle(QStringLiteral("Corvath · 启动器"));
    // A palette, not a style sheet: a style sheet without a selector reaches
    // every window the launcher owns, message boxes included.
    QPalette palette = root_->palette();
    palette.setColor(QPalette::Window, qcolor_hex(BG_HEX));
    root_->setPalette(palette);
    root_->setAutoFillBackground(true);
    root_->setFixedSize(skin::W, skin::H);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        root_->move(window_position(screen->geometry().size()));
    window->on_close_request = [this] { _quit(); };
    if (shot_) root_->setWindowFlag(Qt::WindowStaysOnTopHint, true);

    scene_ = new QGraphicsScene(0, 0, skin::W, skin::H, root_);
    canvas_ = new QGraphicsView(scene_, root_);
    canvas_->setFrameShape(QFrame::NoFrame);
    canvas_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    canvas_->setFocusPolicy(Qt::NoFocus);
    canvas_->setGeometry(0, 0, skin::W, skin::H);
    // The base picture covers the whole canvas and is opaque: nothing is
    // painted beneath it first.
    canvas_->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    canvas_->viewport()->setAutoFillBackground(false);
}

// Decoding the icon's six pictures and handing them to the window system
// waits until the window has been drawn once.
void Launcher::_set_icon() {
    const auto icon = skin::ASSETS / "app.ico";
    std::error_code ec;
    if (std::filesystem::exists(icon, ec))
        root_->setWindowIcon(QIcon(QString::fromStdU16String(icon.u16string())));
}

void Launcher::_after_first_paint() {
    _set_icon();
    composer_->start_later_looks();
}

void Launcher::_show() {
    root_->show();
    root_->raise();
}

void Launcher::_arm_timers() {
    QTimer::singleShot(250, root_, [this] {
        if (!destroyed_) _start_flow();
    });
    QTimer::singleShot(100, root_, [this] { _poll(); });
    QTimer::singleShot(300, root_, [this] {
        if (destroyed_) return;
        root_->raise();
        root_->activateWindow();
        root_->setFocus(Qt::ActiveWindowFocusReason);
    });
}

// Handed over, not shared, so the pixmap may take the image's pixels as
// they are.
const QPixmap& Launcher::_photo(const std::string& key, QImage image) {
    return _imgs[key] = QPixmap::fromImage(std::move(image));
}

// The items go in in stacking order, their pictures follow in _dress.
void Launcher::_build() {
    base_item_ = scene_->addPixmap({});
    _build_side_buttons();
    _build_progress();
    _build_texts();
    _build_start();
}

void Launcher::_build_side_buttons() {
    for (const auto& [key_view, box] : skin::RIGHT_BUTTONS) {
        const std::string key(key_view);
        const QString tag = QString::fromStdString("side_" + key);
        auto* item = new BoundItem({}, tag);
        side_items_[key] = item;
        item->setPos(box.left, box.top);
        item->on_enter = [this, key] { _side_hover(key, true); };
        item->on_leave = [this, key] { _side_hover(key, false); };
        item->on_press = [this, key] { _side_click(key); };
        scene_->addItem(item);
    }
}

void Launcher::_build_progress() {
    _bar_inner = skin::BAR_FILL;
    const auto [il, it, ir, ib] = _bar_inner;
    fill_item_ = scene_->addPixmap({});
    fill_item_->setPos(il, it);
    // Covers the fill's unfilled part with the track's own colour.
    cover_ = scene_->addRect(QRectF(il, it - 1, ir + 1 - il, ib + 1 - (it - 1)), Qt::NoPen,
                             QColor(QStringLiteral("#18100a")));
}

void Launcher::_build_texts() {
    t_status_ = text_item(scene_, _fonts["status"], QColor(QStringLiteral("#f5e8cd")),
                          QStringLiteral("准备中…"));
    stand_west(t_status_, STATUS_AT);
    t_detail_ = text_item(scene_, _fonts["detail"], QColor(QStringLiteral("#beaa87")));
    stand_west(t_detail_, DETAIL_AT);
    // A detail of 60 Chinese characters is about 720 px: both lines are cut
    // off short of the start button instead of running under it.
    auto* clip = scene_->addRect(QRectF(0, 0, TEXT_RIGHT, skin::H), Qt::NoPen, Qt::NoBrush);
    clip->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    clip->setAcceptedMouseButtons(Qt::NoButton);
    t_status_->setParentItem(clip);
    t_detail_->setParentItem(clip);
    t_pct_ = text_item(scene_, _fonts["pct"], qcolor_hex(skin::GOLD_LT.hex()));
    stand_west(t_pct_, PCT_AT);
    t_rate_ = text_item(scene_, _fonts["detail"], QColor(QStringLiteral("#beaa87")));
    t_rate_->setVisible(false);
}

// Right-aligned with the bar's right end, on the status line's middle; left
// out while the status line is long enough to run into it.
void Launcher::_place_rate() {
    constexpr int GAP = 16;
    const double width = t_rate_->boundingRect().width();
    const double left = skin::BAR.right - width;
    t_rate_->setPos(left, STATUS_AT.y() - QFontMetrics(t_rate_->font()).height() / 2.0);
    const double status_right = STATUS_AT.x() + t_status_->boundingRect().width();
    t_rate_->setVisible(rate_.has_value() && status_right + GAP <= left);
}

void Launcher::_build_start() {
    auto* item = new BoundItem({}, QStringLiteral("start"));
    item->setPos(skin::START.left, skin::START.top);
    item->on_enter = [this] { _start_hover(true); };
    item->on_leave = [this] { _start_hover(false); };
    item->on_press = [this] { _on_start_click(); };
    scene_->addItem(item);
    start_item_ = item;
}

void Launcher::_dress(skin::FirstFrame frame) {
    base_item_->setPixmap(_photo("base", std::move(frame.base)));
    for (auto& [key, normal] : frame.side)
        side_items_.at(key)->setPixmap(_photo("side_" + key + "_n", std::move(normal)));
    fill_item_->setPixmap(_photo("fill", std::move(frame.fill)));
    start_item_->setPixmap(_photo(start_key(StartState::Disabled), std::move(frame.start)));
}

// The looks the first frame does not show come from the composer the first
// time one of them is needed, waited for if they are still being composed.
const QPixmap& Launcher::_look(const std::string& key) {
    if (!_imgs.contains(key)) {
        skin::LaterLooks later = composer_->later_looks();
        for (auto& [side, hover] : later.side) _photo("side_" + side + "_h", std::move(hover));
        for (auto& [state, look] : later.start) _photo(start_key(state), std::move(look));
    }
    return _imgs.at(key);
}

void Launcher::_side_hover(const std::string& key, bool on) {
    side_items_.at(key)->setPixmap(_look("side_" + key + (on ? "_h" : "_n")));
    _set_cursor(on);
}

void Launcher::_side_click(const std::string& key) {
    // Each dialog is a child of the window and deletes itself on closing.
    if (key == "site") {
        if (hooks_.open_url) hooks_.open_url(QString::fromUtf8(SITE_URL));
    } else if (key == "register") {
        new RegisterDialog(root_, hooks_.dialogs);
    } else if (key == "qq") {
        new QQDialog(root_, hooks_.dialogs);
    }
}

void Launcher::_start_hover(bool on) {
    if (!start_ready_) return;
    start_item_->setPixmap(_look(start_key(on ? StartState::Hover : StartState::Enabled)));
    _set_cursor(on);
}

void Launcher::_set_start(StartState state) {
    start_ready_ = state == StartState::Enabled;
    start_item_->setPixmap(_look(start_key(state)));
}

void Launcher::_set_progress(double frac) {
    const auto [il, it, ir, ib] = _bar_inner;
    const int w = fill_width(ir - il, frac);
    cover_->setRect(QRectF(il + w, it - 1, ir + 1 - (il + w), ib + 1 - (it - 1)));
    t_pct_->setText(QStringLiteral("%1%").arg(percent(frac)));
}

void Launcher::_set_cursor(bool hand) {
    if (hand) {
        canvas_->viewport()->setCursor(Qt::PointingHandCursor);
    } else {
        canvas_->viewport()->unsetCursor();
    }
}

void Launcher::_quit() {
    try {
        _destroy();
    } catch (...) {
        // A window that cannot be closed ends the process at once, as a
        // failure and with its reason.
        report_failure("closing the window");
        end_process(1);
    }
}

void Launcher::_destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    root_->hide();
    if (loop_ != nullptr) loop_->quit();
}

void Launcher::run() {
    if (destroyed_) return;
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
}

}  // namespace corvath::launcher
