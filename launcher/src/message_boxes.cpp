// The dialogs' real ways out. Boxes take the platform's own look: nothing
// above them sets a style sheet that would reach them.
#include "message_boxes.h"

#include "corvath/launcher/dialog_hooks.h"

namespace corvath::launcher {

QMessageBox::StandardButton show_box(QMessageBox::Icon icon, QWidget* owner, const QString& title,
                                     const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, owner);
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

DialogHooks default_dialog_hooks() {
    DialogHooks hooks;
    hooks.register_account = [](const std::string& username, const std::string& password) {
        return register_api::register_account(username, password);
    };
    hooks.inform = [](QWidget* owner, const QString& title, const QString& text) {
        show_box(QMessageBox::Information, owner, title, text);
    };
    return hooks;
}

}  // namespace corvath::launcher
