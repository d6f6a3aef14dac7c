// Renders the window in four states to PNG files, for looking at it beside
// the skin's preview: launcher_screens OUT_DIR
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include "corvath/launcher/launcher.h"
#include "launcher_access.h"

using corvath::core::ProgressMessage;
using corvath::launcher::LauncherAccess;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    // The platform plugin is chosen when QApplication is constructed, so this has to come first. A
    // value already in the environment is kept, which lets the same program run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A client root with the game in it, so an error leaves the game playable.
    const QString root = QDir::temp().filePath("corvath-screens");
    QDir().mkpath(root + "/element");
    // Opening write-only creates the file, or empties an existing one, but not its folders, hence
    // the mkpath before it.
    QFile exe(root + "/element/elementclient.exe");
    exe.open(QIODevice::WriteOnly);
    exe.close();
    qputenv("CORVATH_CLIENT_ROOT", root.toUtf8());

    QApplication app(argc, argv);
    corvath::launcher::Hooks hooks = corvath::launcher::default_hooks();
    // With an update that does nothing, no progress arrives from a worker, and the states below
    // come only from the messages passed in by hand.
    hooks.start_update = [](const std::string&, const std::string&,
                            std::shared_ptr<corvath::core::ProgressQueue>) {};
    corvath::launcher::Launcher l(false, hooks);
    const QDir out(argv[1]);
    // The 50 ms wait runs the event loop, so pending layout and painting finish before the window
    // is grabbed.
    auto shot = [&](const char* name) {
        QTest::qWait(50);
        l.root()->grab().save(out.filePath(name));
        std::printf("%s\n", qPrintable(out.filePath(name)));
    };
    shot("window_preparing.png");
    LauncherAccess::handle(l, ProgressMessage::status("正在下载更新…"));
    LauncherAccess::handle(l, ProgressMessage::detail("下载 element/data/models.pck"));
    LauncherAccess::handle(l, ProgressMessage::total(1000));
    LauncherAccess::handle(l, ProgressMessage::progress(420));
    shot("window_downloading.png");
    LauncherAccess::handle(l, ProgressMessage::done());
    shot("window_ready.png");
    // The messages go to one launcher and add up, so this error is shown after a finished update;
    // reordering the steps changes the pictures.
    LauncherAccess::handle(
        l, ProgressMessage::error("无法连接更新服务器:Connection refused\n你仍可直接进入游戏。"));
    shot("window_error.png");
    return 0;
}
