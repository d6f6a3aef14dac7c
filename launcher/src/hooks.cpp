/*
 * Fills the launcher's table of outside actions with the real ones: message boxes, game start,
 * browser, background workers and restart. The table is returned by value, so a caller can replace
 * single entries in its own copy.
 */
#include "corvath/launcher/hooks.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QUrl>

#include "message_boxes.h"

namespace corvath::launcher {

// The queue is shared so that a worker still running keeps it alive after the launcher drops its
// share.
void start_update_worker(const std::string& base_url, const std::string& client_root,
                         std::shared_ptr<core::ProgressQueue> q);
void start_cold_install_worker(const std::string& zip_url, const std::string& dest_root,
                               std::shared_ptr<core::ProgressQueue> q);

Hooks default_hooks() {
    Hooks hooks;
    hooks.ask_yes_no = [](QWidget* owner, const QString& title, const QString& text) {
        // Escape or closing the box counts as No, which Qt takes as the escape button here.
        return show_box(QMessageBox::Question, owner, title, text,
                        QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    hooks.warn = [](QWidget* owner, const QString& title, const QString& text) {
        show_box(QMessageBox::Warning, owner, title, text);
    };
    hooks.launch_game = core::launch_game;
    hooks.open_url = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    hooks.start_update = start_update_worker;
    hooks.start_cold_install = start_cold_install_worker;
    hooks.restart = [](const std::string& program) {
        // mid(1) drops the program's own name, which startDetached adds itself.
        return QProcess::startDetached(QString::fromStdString(program),
                                       QCoreApplication::arguments().mid(1), QDir::currentPath());
    };
    return hooks;
}

}  // namespace corvath::launcher
