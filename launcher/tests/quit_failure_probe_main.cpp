// The launcher as the program runs it, with a window that fails to close: the
// test around it checks that the failure is reported and the exit status
// says so.
#include <stdexcept>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "corvath/launcher/launcher.h"
#include "corvath/launcher/program.h"
#include "corvath/launcher/stream_guard.h"

namespace {

// Refuses to let the window be hidden.
class RefuseHide : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) throw std::runtime_error("the window refused to hide");
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char** argv) {
    corvath::launcher::guard_streams();
    auto* app = new QApplication(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    // Screenshot mode: no worker, no network, no question.
    auto* launcher = new corvath::launcher::Launcher(true);
    launcher->root()->installEventFilter(new RefuseHide);
    QTimer::singleShot(50, launcher->root(), [launcher] { launcher->root()->close(); });
    launcher->run();
    corvath::launcher::end_process(0);
}
