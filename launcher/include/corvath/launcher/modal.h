// The frame shared by the launcher's two dialogs: the same dark look, the
// same place over the launcher window, and modal input while it is open.
#pragma once

#include <QDialog>
#include <QString>

class QVBoxLayout;

namespace corvath::launcher {

struct DialogAccess;

// Background of every dialog and of its body.
inline constexpr const char* DIALOG_BG = "#2a1d12";

class Modal : public QDialog {
public:
    // A w × h dialog titled "Corvath · " + title, owned by the launcher
    // window `owner` and placed over its content area. Shown at once; the
    // focus and grab follow 10 ms later.
    Modal(QWidget* owner, int w, int h, const QString& title);

    // Escape, from whichever widget has the focus: closes the dialog.
    void reject() override;

protected:
    // The dialog's body: a frame in the dialog's colour inside margins of
    // `side` and `top` pixels, laid out top to bottom without spacing.
    QVBoxLayout* _body(int side, int top);
    // Raises the dialog and forces the keyboard focus into it.
    void _grab();
    // Releases the dialog's hold on the application's input and destroys it
    // once control is back in the event loop. Idempotent.
    void _close();
    // True from _close on: late results must leave the dialog alone.
    bool closing() const { return closing_; }

    void closeEvent(QCloseEvent* event) override;  // the title bar's close button

private:
    friend struct DialogAccess;
    friend class SelfTests;  // the diagnostic modes close dialogs like Escape
    bool closing_ = false;
};

}  // namespace corvath::launcher
