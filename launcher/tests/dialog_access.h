// The dialogs' inner steps and widgets, reached directly by the tests, and a
// registration service that answers from the test without the network.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "corvath/launcher/qq_dialog.h"
#include "corvath/launcher/register_dialog.h"

namespace corvath::launcher {

struct DialogAccess {
    static QLineEdit* entry(RegisterDialog& d, const std::string& key) { return d.vars_.at(key); }
    static QLabel* msg(RegisterDialog& d) { return d.msg_; }
    static QPushButton* btn(RegisterDialog& d) { return d.btn_; }
    static void close(Modal& d) { d._close(); }
    static const QImage& qr(QQDialog& d) { return d._qr; }
    static void copy(QQDialog& d) { d._copy(); }
};

namespace test {

struct Shown {
    QWidget* owner;
    QString title;
    QString text;
};

// Answers registrations with `answer`, optionally holding each call until
// release(); records the information boxes instead of showing them.
class FakeService {
public:
    std::vector<Shown> boxes;

    void answer(register_api::Result result) {
        std::lock_guard lock(state_->mutex);
        state_->answer = std::move(result);
    }
    void hold() {
        std::lock_guard lock(state_->mutex);
        state_->held = true;
    }
    void release() {
        {
            std::lock_guard lock(state_->mutex);
            state_->held = false;
        }
        state_->changed.notify_all();
    }
    std::vector<std::pair<std::string, std::string>> calls() const {
        std::lock_guard lock(state_->mutex);
        return state_->calls;
    }
    // True once no dialog and no submission thread holds the service any
    // more: every result has been posted.
    bool unused() const { return state_.use_count() == 1; }

    DialogHooks hooks() {
        DialogHooks h;
        h.register_account = [state = state_](const std::string& u, const std::string& p) {
            std::unique_lock lock(state->mutex);
            state->calls.emplace_back(u, p);
            state->changed.wait(lock, [&] { return !state->held; });
            return state->answer;
        };
        h.inform = [this](QWidget* owner, const QString& title, const QString& text) {
            boxes.push_back({owner, title, text});
        };
        return h;
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        register_api::Result answer{true, "from-server"};
        std::vector<std::pair<std::string, std::string>> calls;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace test
}  // namespace corvath::launcher
