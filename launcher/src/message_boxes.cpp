// The dialogs' real ways out. Boxes take the platform's own look: nothing
// above them sets a style sheet that would reach them.
#include <QMessageBox>

#include "corvath/launcher/dialog_hooks.h"

namespace corvath::launcher {

DialogHooks default_dialog_hooks() {
    DialogHooks hooks;
    hooks.register_account = [](const std::string& username, const std::string& password) {
        return register_api::register_account(username, password);
    };
    hooks.inform = [](QWidget* owner, const QString& title, const QString& text) {
        QMessageBox::information(owner, title, text);
    };
    return hooks;
}

}  // namespace corvath::launcher
