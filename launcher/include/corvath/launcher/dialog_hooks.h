// The dialogs' two ways out: the registration call and the information box.
// The program uses the real ones; tests answer them without the network or
// a box that waits for a click.
#pragma once

#include <functional>
#include <string>

#include <QString>

#include "corvath/register_api/register.h"

class QWidget;

namespace corvath::launcher {

struct DialogHooks {
    using RegisterCall = std::function<register_api::Result(const std::string& username,
                                                            const std::string& password)>;
    using InformCall =
        std::function<void(QWidget* owner, const QString& title, const QString& text)>;

    // Blocking; called on a background thread, never on the UI thread.
    RegisterCall register_account;
    // Modal information box owned by `owner`.
    InformCall inform;
};

// register_api::register_account and a real information box.
DialogHooks default_dialog_hooks();

}  // namespace corvath::launcher
