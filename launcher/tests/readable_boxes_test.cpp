// Message boxes owned by the launcher window or a dialog keep a readable
// look: the window's dark background must not reach them.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "corvath/launcher/translations.h"
#include "dialog_access.h"
#include "launcher_fixture.h"
#include "temp_dir.h"

namespace corvath::launcher::test {
namespace {

double luminance(QRgb c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a box showed: its text's contrast as rendered, its buttons, its text
// and how many pure red pixels its text label drew.
struct Seen {
    double contrast = 0;
    QStringList buttons;
    QString text;
    int red = 0;
};

// The rendered text label: its most frequent colour is the background, the
// pixel that differs most from it is the text's own colour.
Seen look_at(QMessageBox* box) {
    Seen seen;
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label == nullptr) return seen;
    const QImage img = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) ++counts[img.pixel(x, y)];
    const QRgb background =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    for (const auto& [colour, n] : counts) {
        seen.contrast = std::max(seen.contrast, contrast(colour, background));
        if (qRed(colour) > 200 && qGreen(colour) < 60 && qBlue(colour) < 60) seen.red += n;
    }
    seen.text = label->text();
    for (QAbstractButton* b : box->buttons()) seen.buttons << b->text().remove('&');
    return seen;
}

// Looks at the first message box that opens, then closes it with Escape.
void answer_next_box(Seen& seen) {
    QTimer::singleShot(10, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return answer_next_box(seen);
        seen = look_at(box);
        box->reject();
    });
}

class ReadableBoxes : public LauncherTest {
protected:
    static void SetUpTestSuite() { load_qt_translations(*QCoreApplication::instance()); }
};

TEST_F(ReadableBoxes, TheInstallQuestionIsReadableAndSpeaksChinese) {
    make();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(launcher->root()));
    Seen seen;
    answer_next_box(seen);
    const bool yes = default_hooks().ask_yes_no(
        launcher->root(), QStringLiteral("Corvath · 安装客户端"),
        QStringLiteral("当前目录没有检测到游戏客户端。\n\n是否现在下载并安装完整客户端?"));
    EXPECT_FALSE(yes);
    EXPECT_GE(seen.contrast, 4.5);
    ASSERT_EQ(seen.buttons.size(), 2);
    EXPECT_TRUE(seen.buttons[0].startsWith(QStringLiteral("是"))) << seen.buttons[0].toStdString();
    EXPECT_TRUE(seen.buttons[1].startsWith(QStringLiteral("否"))) << seen.buttons[1].toStdString();
}

TEST_F(ReadableBoxes, WarningsAndTheDialogsInformationBoxesAreReadable) {
    make();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(launcher->root()));
    Seen warning;
    answer_next_box(warning);
    default_hooks().warn(launcher->root(), QStringLiteral("Corvath"), QStringLiteral("安装未完成"));
    EXPECT_GE(warning.contrast, 4.5);

    auto* reg = new RegisterDialog(launcher->root());
    auto* qq = new QQDialog(launcher->root());
    for (QWidget* dialog : {static_cast<QWidget*>(reg), static_cast<QWidget*>(qq)}) {
        Seen info;
        answer_next_box(info);
        default_dialog_hooks().inform(dialog, QStringLiteral("Corvath"),
                                      QStringLiteral("群号已复制：123456789"));
        EXPECT_GE(info.contrast, 4.5) << dialog->windowTitle().toStdString();
        ASSERT_EQ(info.buttons.size(), 1);
        EXPECT_TRUE(info.buttons[0].startsWith(QStringLiteral("确定")))
            << info.buttons[0].toStdString();
    }
}

// Box texts can come from outside (a worker's failure, a server's answer):
// markup in them is shown, not read, so an <img> loads nothing.
TEST_F(ReadableBoxes, BoxesShowMarkupAsText) {
    make();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(launcher->root()));
    corvath::testing::TempDir dir;
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    const auto picture = dir.path() / "red.png";
    ASSERT_TRUE(red.save(QString::fromStdString(picture.string())));
    const QString markup = QStringLiteral("<img src=\"%1\"><b>安装未完成</b>")
                               .arg(QString::fromStdString(picture.string()));

    const Hooks hooks = default_hooks();
    const DialogHooks dialog_hooks = default_dialog_hooks();
    struct Box {
        const char* what;
        std::function<void()> show;
    };
    QWidget* root = launcher->root();
    const Box boxes[] = {
        {"warning", [&] { hooks.warn(root, QStringLiteral("Corvath"), markup); }},
        {"question", [&] { hooks.ask_yes_no(root, QStringLiteral("Corvath"), markup); }},
        {"information", [&] { dialog_hooks.inform(root, QStringLiteral("Corvath"), markup); }},
    };
    for (const Box& box : boxes) {
        Seen seen;
        answer_next_box(seen);
        box.show();
        EXPECT_EQ(seen.text, markup) << box.what;
        EXPECT_EQ(seen.red, 0) << box.what;
        EXPECT_GE(seen.contrast, 4.5) << box.what;
    }
}

}  // namespace
}  // namespace corvath::launcher::test
