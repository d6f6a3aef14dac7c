// Construction of the window and its live layers; hover, looks, progress and
// closing. What happens over time is in start_flow.cpp.
#include "corvath/launcher/launcher.h"

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <utility>

#include <QBackingStore>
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
#include "corvath/skin/base_image.h"
#include "corvath/skin/dirs.h"
#include "corvath/skin/ornaments.h"
#include "corvath/skin/primitives.h"
#include "ui_font.h"

namespace corvath::launcher {

namespace {

QString qstr(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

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

// The side buttons in one look, by key.
std::map<std::string, QImage> side_buttons(skin::SideState state) {
    std::map<std::string, QImage> looks;
    for (const auto& [key_view, box] : skin::RIGHT_BUTTONS) {
        const std::string key(key_view);
        looks[key] = skin::make_side_button(qstr(skin::RIGHT_LABELS.at(key)),
                                            qstr(skin::RIGHT_SUB.at(key)), state);
    }
    return looks;
}

skin::Box bar_inner() {
    const skin::Box& bar = skin::BAR;
    return {bar.left + 2, bar.top + 2, bar.right - 2, bar.bottom - 2};
}

}  // namespace

// Both run off the UI thread and read constants only; the skin's caches take
// turns between threads.
Launcher::Art Launcher::_compose_art(std::future<skin::BaseDraft> base) {
    // The buttons first: they need nothing of the base, whose pictures may
    // still be on their way.
    Art art;
    art.side = side_buttons(skin::SideState::Normal);
    art.start = skin::make_start_button(StartState::Disabled);
    // In place: the base is opaque, and a second full-size buffer would
    // cost a fresh page fault per 4 KiB.
    art.base = skin::opaque_rgb32(skin::finish_base(base.get()));
    return art;
}

Launcher::LaterArt Launcher::_compose_later_art() {
    LaterArt art;
    art.side = side_buttons(skin::SideState::Hover);
    const auto [il, it, ir, ib] = bar_inner();
    art.fill = skin::vgrad(QSize(ir - il, ib - it), skin::GOLD_LT, skin::RED);
    for (const StartState state : {StartState::Enabled, StartState::Hover})
        art.start[state] = skin::make_start_button(state);
    return art;
}

Launcher::Launcher(bool shot_mode, Hooks hooks, std::future<skin::BaseDraft> base)
    : shot_(shot_mode),
      client_root_(core::locate_client_root()),
      base_url_(core::load_base_url()),
      q_(std::make_shared<core::ProgressQueue>()),
      hooks_(std::move(hooks)) {
    // Composing the skin's pictures is most of the start-up; it runs on
    // threads of its own while this one builds the widgets, the canvas items
    // (empty until the pictures come) and maps the window. Nothing is painted
    // before the event loop runs, so the first frame is complete. The
    // threads share no data with this one: they read constants and hand back
    // their pictures through futures, whose get() orders all their writes
    // (the skin's caches included) before every later use here. Should
    // construction throw first, a result's destructor waits for its thread.
    // Only what the first frame shows is waited for here, and the window's
    // drawing surface is made ready while it is still being composed
    // (_ready_surface); the other looks, and the window icon, come after
    // the first paint, so that they take no time from it
    // (_after_first_paint).
    if (!base.valid()) base = skin::start_base(BG);
    art_ = core::ThreadResult<Art>(
        [base = std::move(base)]() mutable { return _compose_art(std::move(base)); });
    _create_window();
    _fonts["status"] = ui_font(12, QFont::Bold);
    _fonts["detail"] = ui_font(9, QFont::Normal);
    _fonts["pct"] = ui_font(10, QFont::Bold);
    _build();
    _show();
    _ready_surface();
    _dress(art_.get());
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
    _place_lines();
    _set_icon();
    // Unless a record or the pointer needed them first.
    if (!looks_done_ && !later_art_.valid())
        later_art_ = core::ThreadResult<LaterArt>(&Launcher::_compose_later_art);
}

void Launcher::_show() {
    root_->show();
    root_->raise();
}

// The backing store the first paint draws into is fresh memory: every 4 KiB
// of it would fault in as that paint first writes there. Sized now and
// written once with the window's own colour, it is in place before the
// paint, which covers all of it.
void Launcher::_ready_surface() {
    QBackingStore* store = root_->backingStore();
    if (!store) return;
    const QRect all(QPoint(0, 0), root_->size());
    store->resize(all.size());
    store->beginPaint(all);
    if (auto* image = dynamic_cast<QImage*>(store->paintDevice())) image->fill(qcolor_hex(BG_HEX));
    store->endPaint();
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
    layers_["base"] = scene_->addPixmap({});
    _build_side_buttons();
    _build_progress();
    _build_texts();
    _build_start();
}

void Launcher::_build_side_buttons() {
    for (const auto& [key_view, box] : skin::RIGHT_BUTTONS) {
        const std::string key(key_view);
        const QString tag = QStringLiteral("side_%1").arg(qstr(key));
        auto* item = new BoundItem({}, tag);
        layers_["side_" + key] = item;
        item->setPos(box.left, box.top);
        item->on_enter = [this, key, tag] { _side_hover(key, tag, true); };
        item->on_leave = [this, key, tag] { _side_hover(key, tag, false); };
        item->on_press = [this, key] { _side_click(key); };
        scene_->addItem(item);
    }
}

void Launcher::_build_progress() {
    _bar_inner = bar_inner();
    const auto [il, it, ir, ib] = _bar_inner;
    layers_["fill"] = scene_->addPixmap({});
    layers_["fill"]->setPos(il, it);
    // Covers the fill's unfilled part with the track's own colour.
    cover_ = scene_->addRect(QRectF(il, it - 1, ir + 1 - il, ib + 1 - (it - 1)), Qt::NoPen,
                             QColor(QStringLiteral("#18100a")));
}

// The detail and percentage lines are empty in the first frame. Placing
// them by their fonts' height, or painting them even empty, would cost two
// font lookups, so they stay hidden until placed after it (_place_lines).
void Launcher::_build_texts() {
    t_status_ = text_item(scene_, _fonts["status"], QColor(QStringLiteral("#f5e8cd")),
                          QStringLiteral("准备中…"));
    stand_west(t_status_, STATUS_AT);
    t_detail_ = text_item(scene_, _fonts["detail"], QColor(QStringLiteral("#beaa87")));
    // A detail of 60 Chinese characters is about 720 px: both lines are cut
    // off short of the start button instead of running under it.
    auto* clip = scene_->addRect(QRectF(0, 0, TEXT_RIGHT, skin::H), Qt::NoPen, Qt::NoBrush);
    clip->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    clip->setAcceptedMouseButtons(Qt::NoButton);
    t_status_->setParentItem(clip);
    t_detail_->setParentItem(clip);
    t_pct_ = text_item(scene_, _fonts["pct"], qcolor_hex(skin::GOLD_LT.hex()));
    t_detail_->setVisible(false);
    t_pct_->setVisible(false);
}

// Before either line is given a text: from the first record, the start
// flow, or the first paint, whichever comes first.
void Launcher::_place_lines() {
    if (lines_placed_) return;
    stand_west(t_detail_, DETAIL_AT);
    stand_west(t_pct_, PCT_AT);
    t_detail_->setVisible(true);
    t_pct_->setVisible(true);
    lines_placed_ = true;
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

void Launcher::_dress(Art art) {
    layers_["base"]->setPixmap(_photo("base", std::move(art.base)));
    for (auto& [key, normal] : art.side)
        layers_.at("side_" + key)->setPixmap(_photo("side_" + key + "_n", std::move(normal)));
    _start_imgs[StartState::Disabled] = _photo("start_d", std::move(art.start));
    start_item_->setPixmap(_start_imgs[StartState::Disabled]);
}

// The fill lies under the bar's cover until the first progress, so it too
// can come after the first frame.
void Launcher::_dress_later(LaterArt art) {
    for (auto& [key, hover] : art.side)
        _side_imgs[key] = {_imgs.at("side_" + key + "_n"),
                           _photo("side_" + key + "_h", std::move(hover))};
    layers_.at("fill")->setPixmap(_photo("fill", std::move(art.fill)));
    _start_imgs[StartState::Enabled] =
        _photo("start_e", std::move(art.start.at(StartState::Enabled)));
    _start_imgs[StartState::Hover] = _photo("start_h", std::move(art.start.at(StartState::Hover)));
    layers_.clear();
}

// The later looks, composed here when the first paint has not come yet.
void Launcher::_finish_looks() {
    if (looks_done_) return;
    _dress_later(later_art_.valid() ? later_art_.get() : _compose_later_art());
    looks_done_ = true;
}

void Launcher::_side_hover(const std::string& key, const QString& tag, bool on) {
    _finish_looks();
    const auto& [normal, hover] = _side_imgs.at(key);
    for (QGraphicsItem* item : scene_->items()) {
        auto* bound = dynamic_cast<BoundItem*>(item);
        if (bound != nullptr && bound->tag() == tag) bound->setPixmap(on ? hover : normal);
    }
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
    _finish_looks();
    start_item_->setPixmap(_start_imgs.at(on ? StartState::Hover : StartState::Enabled));
    _set_cursor(on);
}

void Launcher::_set_start(StartState state) {
    _finish_looks();
    start_ready_ = state == StartState::Enabled;
    start_item_->setPixmap(_start_imgs.at(state));
}

void Launcher::_set_progress(double frac) {
    _finish_looks();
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
