// The side buttons open the dialogs, and the launcher takes no input while
// one is open.
#include <QApplication>
#include <QGraphicsView>
#include <QTest>

#include "dialog_access.h"
#include "launcher_fixture.h"

namespace corvath::launcher::test {
namespace {

class SideDialogs : public LauncherTest {
protected:
    QPoint centre(const std::string& key) {
        const skin::Box b = skin::RIGHT_BUTTONS.at(key);
        return {(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    }
    // Through the window system, as a player's click comes, so that the
    // toolkit's modal blocking applies.
    void click(const std::string& key) {
        QTest::mouseClick(launcher->root()->windowHandle(), Qt::LeftButton, {}, centre(key));
    }
    template <typename T>
    std::vector<T*> open_dialogs() {
        std::vector<T*> found;
        for (QDialog* d : launcher->root()->findChildren<QDialog*>())
            if (auto* t = dynamic_cast<T*>(d)) found.push_back(t);
        return found;
    }
};

TEST_F(SideDialogs, EachClickOpensItsDialogOverTheWindow) {
    make();
    launcher->root()->setGeometry(100, 50, skin::W, skin::H);  // the content area
    ASSERT_TRUE(QTest::qWaitForWindowExposed(launcher->root()));
    LauncherAccess::side_click(*launcher, "register");
    LauncherAccess::side_click(*launcher, "qq");
    const auto reg = open_dialogs<RegisterDialog>();
    const auto qq = open_dialogs<QQDialog>();
    ASSERT_EQ(reg.size(), 1u);
    ASSERT_EQ(qq.size(), 1u);
    EXPECT_EQ(reg[0]->pos(), QPoint(360, 120));
    EXPECT_EQ(qq[0]->pos(), QPoint(400, 120));
}

TEST_F(SideDialogs, TheWindowTakesNoClicksWhileADialogIsOpen) {
    make();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(launcher->root()));
    for (const std::string key : {"register", "qq"}) {
        desktop.opened.clear();
        click(key);
        // Until the dialog has taken the window's input.
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }))
            << key;
        const auto dialogs = open_dialogs<Modal>();
        ASSERT_EQ(dialogs.size(), 1u) << key;
        QPointer<Modal> dialog = dialogs[0];
        EXPECT_EQ(QApplication::activeModalWidget(), dialog.data());

        click("site");
        click(key);
        EXPECT_TRUE(desktop.opened.empty()) << key;
        EXPECT_EQ(open_dialogs<Modal>().size(), 1u) << key;

        DialogAccess::close(*dialog);
        QTRY_VERIFY(dialog.isNull());
        click("site");
        EXPECT_EQ(desktop.opened.size(), 1u) << key;
    }
}

}  // namespace
}  // namespace corvath::launcher::test
