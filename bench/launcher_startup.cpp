// Start-up to the first painted window, for launcher_startup.sh: "launcher"
// opens the real window as the program does, "bare" an empty Qt window of
// the same size. Either ends the process as soon as the first paint has
// been handled.
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QEvent>
#include <QGraphicsView>
#include <QTimer>
#include <QWidget>

#include "corvath/launcher/launcher.h"
#include "corvath/launcher/program.h"
#include "corvath/skin/layout.h"

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            QTimer::singleShot(0, [] { corvath::launcher::end_process(0); });
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    corvath::launcher::shun_silent_session_bus();
    if (std::strcmp(argv[1], "bare") == 0) {
        auto* app = new QApplication(argc, argv);
        app->setQuitOnLastWindowClosed(false);
        auto* window = new QWidget;
        window->setFixedSize(corvath::skin::W, corvath::skin::H);
        window->installEventFilter(new FirstPaint);
        window->show();
        return app->exec();
    }
    auto* launcher = corvath::launcher::open_window(argc, argv);
    launcher->canvas()->viewport()->installEventFilter(new FirstPaint);
    launcher->run();
    return 1;
}
