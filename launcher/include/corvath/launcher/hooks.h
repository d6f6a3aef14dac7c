// The launcher's few ways out to the desktop and to the update engine. The
// program uses the real ones; tests answer boxes, record game starts and
// stand in for workers without touching the network.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QString>

#include "corvath/core/base/launch.h"
#include "corvath/core/base/progress.h"
#include "corvath/launcher/dialog_hooks.h"

class QWidget;

namespace corvath::launcher {

struct Hooks {
    // Modal yes/no question; true for yes.
    std::function<bool(QWidget* owner, const QString& title, const QString& text)> ask_yes_no;
    // Modal warning box.
    std::function<void(QWidget* owner, const QString& title, const QString& text)> warn;
    std::function<core::LaunchResult(const std::string& client_root)> launch_game;
    // Opens a web page in the desktop's browser; failures are swallowed.
    std::function<void(const QString& url)> open_url;
    // Create and start the update worker / the full-client install worker on
    // a detached thread that owns the worker and its share of the queue `q`
    // it reports on; nothing here watches or waits for it.
    std::function<void(const std::string& base_url, const std::string& client_root,
                       std::shared_ptr<core::ProgressQueue> q)>
        start_update;
    std::function<void(const std::string& zip_url, const std::string& dest_root,
                       std::shared_ptr<core::ProgressQueue> q)>
        start_cold_install;
    // Starts `program` (the launcher's new build, put in place by the update)
    // with this run's arguments and working folder and does not wait for it;
    // false when it could not be started.
    std::function<bool(const std::string& program)> restart;
    // The registration call and the dialogs' information boxes.
    DialogHooks dialogs = default_dialog_hooks();
};

// Message boxes, the real game start, the browser, the real workers and
// the real restart.
Hooks default_hooks();

}  // namespace corvath::launcher
