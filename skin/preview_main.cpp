// corvath-preview: writes a static mock-up of the launcher window beside
// the executable, to look at the skin without opening a window.
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <iostream>

#include "corvath/skin/dirs.h"
#include "corvath/skin/preview.h"

int main(int argc, char** argv) {
    // Nothing is shown, so no display is needed on any platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    namespace skin = corvath::skin;
    QImage img = skin::build_chrome(QStringLiteral("已是最新版本，可以开始游戏"),
                                    QStringLiteral("客户端校验通过 · 701 个文件"), 1.0,
                                    skin::StartState::Enabled, {205, 205, 205});
    const auto path = skin::HERE / "_preview.png";
    const QString target = skin::qpath(path);
    if (!img.convertToFormat(QImage::Format_RGB888).save(target, "PNG")) {
        std::cerr << "cannot write " << target.toStdString() << '\n';
        return 1;
    }
    std::cout << "saved " << target.toStdString() << std::endl;
    return 0;
}
