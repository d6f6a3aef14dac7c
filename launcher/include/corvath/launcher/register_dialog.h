// The registration dialog: account name, password twice, a hint, a message
// line and one button. The request runs on a background thread; its result
// comes back to the UI thread. Once the dialog is gone only a success is
// still told, in a box over the launcher window.
#pragma once

#include <map>
#include <string>

#include <QPointer>

#include "corvath/launcher/dialog_hooks.h"
#include "corvath/launcher/modal.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace corvath::launcher {

// Colours of the message line.
inline constexpr const char* MSG_ERROR = "#ef9a8a";
inline constexpr const char* MSG_INFO = "#9fd8b0";

class RegisterDialog : public Modal {
public:
    RegisterDialog(QWidget* owner, DialogHooks hooks = default_dialog_hooks());

private:
    friend struct DialogAccess;

    void _build(QVBoxLayout* body);
    QLineEdit* _add_entry(QVBoxLayout* body, const QString& label, const std::string& key,
                          bool masked);
    void _submit();
    // The background half of a submission: touches no widget, only posts
    // the result to the UI thread for `self`, which may be gone by then; a
    // success then goes to `owner`, the launcher window, if it still stands.
    static void _do(QPointer<RegisterDialog> self, QPointer<QWidget> owner, DialogHooks hooks,
                    std::string u, std::string p);
    void _done(bool ok, const std::string& msg, const QString& u);
    void _set_msg(const QString& text, bool err = true);

    DialogHooks hooks_;
    std::map<std::string, QLineEdit*> vars_;  // "u", "p", "p2"
    QLineEdit* _first_entry = nullptr;
    QLabel* msg_ = nullptr;
    QPushButton* btn_ = nullptr;
    bool button_had_focus_ = false;  // when the running submission began
};

}  // namespace corvath::launcher
