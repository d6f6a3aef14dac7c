// The launcher as a player starts it, for the end-to-end registration test:
// the same start-up as the shipped program, except that registration goes to
// the test's own service. Its address and certificate are compiled into this
// test-only executable (E2E_REGISTER_URL, E2E_REGISTER_CA), just as the
// shipped launcher has its endpoint fixed in its build settings.
//
// It also prints what a screen reader would read: whenever the visible
// windows change, one line per window title, text and button, with its place
// on the screen, so the test can find the widgets and read the answers.
#include <iostream>
#include <string>

#include <QAccessible>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "corvath/launcher/launcher.h"
#include "corvath/launcher/program.h"
#include "corvath/launcher/translations.h"
#include "register_at.h"

using namespace corvath::launcher;

namespace {

// The roles a player reads or clicks, and the words they print as.
const char* role_word(QAccessible::Role role) {
    switch (role) {
        case QAccessible::StaticText:
            return "label";
        case QAccessible::PushButton:
            return "button";
        case QAccessible::EditableText:
            return "entry";
        default:
            return nullptr;
    }
}

QString one_line(QString text) { return text.replace(QLatin1Char('\n'), QStringLiteral("\\n")); }

void read_node(QAccessibleInterface* node, const QString& window, QStringList& out, int depth) {
    if (node == nullptr || depth > 32 || node->state().invisible) return;
    if (const char* word = role_word(node->role())) {
        const QRect r = node->rect();
        out << QStringLiteral("%1\t%2\t%3\t%4,%5,%6,%7")
                   .arg(window, QLatin1String(word), one_line(node->text(QAccessible::Name)))
                   .arg(r.x())
                   .arg(r.y())
                   .arg(r.width())
                   .arg(r.height());
    }
    for (int i = 0; i < node->childCount(); ++i) read_node(node->child(i), window, out, depth + 1);
}

// Every visible top-level window, read through the toolkit's accessibility.
QString read_screen() {
    QStringList lines;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        const QRect g = w->frameGeometry();
        lines << QStringLiteral("%1\twindow\t\t%2,%3,%4,%5")
                     .arg(w->windowTitle())
                     .arg(g.x())
                     .arg(g.y())
                     .arg(g.width())
                     .arg(g.height());
        read_node(QAccessible::queryAccessibleInterface(w), w->windowTitle(), lines, 0);
    }
    return lines.join(QLatin1Char('\n'));
}

void print_screen_changes() {
    static QString last;
    const QString now = read_screen();
    if (now == last) return;
    last = now;
    std::cout << "--- screen\n" << now.toStdString() << "\n--- end" << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    shun_silent_session_bus();
    auto* app = new QApplication(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    load_qt_translations(*app);

    Hooks hooks = default_hooks();
    hooks.dialogs.register_account = [](const std::string& username, const std::string& password) {
        static const corvath::register_api::detail::Endpoint endpoint{E2E_REGISTER_URL,
                                                                      E2E_REGISTER_CA};
        return corvath::register_api::detail::register_at(endpoint, username, password,
                                                          corvath::register_api::DEFAULT_TIMEOUT);
    };
    auto* probe = new QTimer(app);
    QObject::connect(probe, &QTimer::timeout, app, print_screen_changes);
    probe->start(100);

    auto* launcher = new Launcher(false, hooks);
    launcher->run();
    end_process(0);
}
