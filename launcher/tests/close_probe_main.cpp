// The launcher as the program runs it, with the player closing the window as
// soon as the partial file named in argv[1] has data: the test around it
// checks that the process then ends at once and cleanly.
#include <filesystem>
#include <system_error>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "corvath/launcher/launcher.h"
#include "corvath/launcher/program.h"
#include "corvath/launcher/stream_guard.h"

int main(int argc, char** argv) {
    corvath::launcher::guard_streams();
    if (argc != 2) return 2;
    const std::filesystem::path part = argv[1];

    auto* app = new QApplication(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    auto* launcher = new corvath::launcher::Launcher(false);
    auto* watch = new QTimer(launcher->root());
    QObject::connect(watch, &QTimer::timeout, [&] {
        std::error_code ec;
        if (std::filesystem::file_size(part, ec) > 0 && !ec) launcher->root()->close();
    });
    watch->start(20);
    launcher->run();
    corvath::launcher::end_process(0);
}
