// The launcher over time: which worker starts, how its records change the
// window, and the game start.
#include <algorithm>

#include <QGraphicsSimpleTextItem>
#include <QTimer>
#include <QWidget>

#include "corvath/core/base/constants.h"
#include "corvath/core/base/paths.h"
#include "corvath/launcher/launcher.h"
#include "corvath/launcher/record_text.h"
#include "corvath/text/text.h"

namespace corvath::launcher {

namespace {

constexpr std::size_t DETAIL_MAX = 60;

QString qstr(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void Launcher::_start_flow() {
    if (shot_) {
        // The ready state without worker or network, for the self-tests.
        _handle(core::ProgressMessage::total(100));
        _handle(core::ProgressMessage::progress(100));
        _handle(core::ProgressMessage::done());
        return;
    }
    if (core::client_present(client_root_)) {
        _begin_update();
        return;
    }
    t_status_->setText(QStringLiteral("未检测到游戏客户端"));
    t_detail_->setText(QStringLiteral("可在本启动器内下载完整客户端(约 1.3 GB)"));
    const bool yes = hooks_.ask_yes_no(
        root_, QStringLiteral("Corvath · 安装客户端"),
        QStringLiteral(
            "当前目录没有检测到游戏客户端。\n\n是否现在下载并安装完整客户端?(约 1.3 GB)\n"
            "下载过程中你可以同时注册账号、访问官网。"));
    if (yes) {
        _begin_cold_install();
        return;
    }
    t_status_->setText(QStringLiteral("尚未安装客户端"));
    t_detail_->setText(QStringLiteral("点右上角关闭,或重开启动器开始下载"));
}

void Launcher::_begin_update() { hooks_.start_update(base_url_, client_root_, q_); }

void Launcher::_begin_cold_install() {
    hooks_.start_cold_install(core::CLIENT_ZIP_URL, client_root_, q_);
}

void Launcher::_poll() {
    if (destroyed_) return;
    while (auto msg = q_->try_pop()) _handle(*msg);
    if (rate_ && rate_is_stale(std::chrono::steady_clock::now() - rate_at_, rate_->bytes))
        _show_rate(std::nullopt);
    // The next pass is armed only now, so a warning box opened by a record
    // holds back the next drain instead of stacking a second one.
    if (!destroyed_) QTimer::singleShot(100, root_, [this] { _poll(); });
}

void Launcher::_handle(const core::ProgressMessage& msg) {
    using Kind = core::ProgressKind;
    const bool last =
        msg.kind == Kind::done || msg.kind == Kind::done_skips || msg.kind == Kind::error;
    if (last && !new_build_.empty() && _restart()) return;
    // The download is over, whatever comes next.
    if ((last || msg.kind == Kind::cold_done) && rate_) _show_rate(std::nullopt);
    switch (msg.kind) {
        case Kind::status:
            t_status_->setText(qstr(msg.text));
            _place_rate();
            break;
        case Kind::detail:
            t_detail_->setText(qstr(text::first_code_points(msg.text, DETAIL_MAX)));
            break;
        case Kind::total:
            _total = std::max<std::uint64_t>(1, msg.bytes);
            _set_progress(0.0);
            _show_rate(std::nullopt);  // a new phase: measured afresh
            break;
        case Kind::progress:
            _set_progress(static_cast<double>(msg.bytes) / static_cast<double>(_total));
            break;
        case Kind::cold_done:
            _set_progress(1.0);
            _begin_update();
            break;
        case Kind::done:
            _set_progress(1.0);
            t_status_->setText(QStringLiteral("已是最新版本，可以开始游戏"));
            t_detail_->setText(QStringLiteral("客户端校验通过"));
            _set_start(StartState::Enabled);
            break;
        case Kind::done_skips:
            _set_progress(1.0);
            t_status_->setText(QStringLiteral("可以开始游戏（%1 个非必需资源已跳过）").arg(msg.n));
            _set_start(StartState::Enabled);
            break;
        case Kind::error:
            _handle_error(msg.text);
            break;
        case Kind::method:
            break;  // for the operator's tools, not the player
        case Kind::self_replaced:
            new_build_ = msg.text;  // taken up by the worker's last record
            break;
        case Kind::rate:
            _show_rate(msg);
            break;
    }
    // Any other value names no kind and changes nothing.
}

void Launcher::_show_rate(const std::optional<core::ProgressMessage>& rate) {
    rate_ = rate;
    rate_at_ = std::chrono::steady_clock::now();
    if (rate_) t_rate_->setText(qstr(rate_line(rate_->bytes, rate_->n)));
    _place_rate();
}

void Launcher::_handle_error(const std::string& text) {
    t_detail_->setText(qstr(text::first_code_points(one_line(text), DETAIL_MAX)));
    if (core::client_present(client_root_)) {
        t_status_->setText(QStringLiteral("更新未完成，可直接开始游戏"));
        _set_start(StartState::Enabled);
        return;
    }
    t_status_->setText(QStringLiteral("安装未完成"));
    hooks_.warn(root_, QStringLiteral("Corvath"), qstr(text));
}

// The launcher has put its own new build in place, but this process still
// runs the old code: the new build takes over, with this run's arguments and
// working folder, and this window goes. When it cannot be started the old
// build goes on, and the worker's last record is shown as usual.
bool Launcher::_restart() {
    if (!hooks_.restart || !hooks_.restart(new_build_)) return false;
    _set_progress(1.0);
    t_status_->setText(QStringLiteral("启动器已更新,正在重新启动…"));
    QTimer::singleShot(300, root_, [this] { _destroy(); });
    return true;
}

void Launcher::_on_start_click() {
    if (!start_ready_ || launched_) return;
    launched_ = true;
    const auto [ok, error] = hooks_.launch_game(client_root_);
    if (ok) {
        // Presses in the meantime find `launched_` set and do nothing.
        QTimer::singleShot(300, root_, [this] { _destroy(); });
        return;
    }
    launched_ = false;
    const bool has_text = error.has_value() && !error->empty();
    hooks_.warn(root_, QStringLiteral("Corvath"),
                has_text ? qstr(*error) : QStringLiteral("启动失败"));
}

}  // namespace corvath::launcher
