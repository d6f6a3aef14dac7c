// The registration dialog on the offscreen platform, against a fake
// registration service.
#include <algorithm>
#include <cmath>
#include <string>

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>

#include "dialog_fixture.h"
#include "temp_dir.h"

namespace corvath::launcher::test {
namespace {

const QString SUCCESS = QStringLiteral("账号「abc」注册成功！\n现在可以用它登录游戏了。");

int red_pixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60) ++n;
        }
    return n;
}

// The first pixel of a red button that is neither its red nor a blend of it
// with the white of its text ("x,y r,g,b"), or nothing.
std::string off_the_red(const QImage& image) {
    const QColor red(QString::fromStdString(skin::RED.hex()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            // How far towards white, read off the green channel.
            const double t = (c.green() - red.green()) / double(255 - red.green());
            auto near = [t](int got, int from) {
                return std::abs(got - (from + t * (255 - from))) <= 6;
            };
            if (t < -0.02 || !near(c.red(), red.red()) || !near(c.blue(), red.blue()))
                return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(c.red()) +
                       "," + std::to_string(c.green()) + "," + std::to_string(c.blue());
        }
    return {};
}

class Register : public DialogTest {};

TEST_F(Register, FrameTitleSizeAndPlaceOverTheLauncher) {
    RegisterDialog* d = open_register();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Corvath · 注册账号"));
    EXPECT_EQ(d->size(), QSize(380, 426));
    EXPECT_EQ(d->minimumSize(), d->maximumSize());
    EXPECT_EQ(d->pos(), QPoint(360, 120));
    EXPECT_EQ(d->parentWidget(), &owner);
    EXPECT_EQ(d->windowModality(), Qt::ApplicationModal);
}

TEST_F(Register, PasswordsShowAsStarsAndTheMessageWrapsAt320) {
    RegisterDialog* d = open_register();
    fill(d, "abc", "pa ss1", "pa ss1");
    EXPECT_EQ(DialogAccess::entry(*d, "u")->displayText(), "abc");
    EXPECT_EQ(DialogAccess::entry(*d, "p")->displayText(), "******");
    EXPECT_EQ(DialogAccess::entry(*d, "p2")->displayText(), "******");
    QLabel* msg = DialogAccess::msg(*d);
    EXPECT_EQ(msg->contentsRect().width(), 320);
    EXPECT_EQ(msg->text(), "");
}

TEST_F(Register, MismatchIsTestedBeforeTheRules) {
    RegisterDialog* d = open_register();
    fill(d, "a b", "x", "y");  // an invalid name and a too short password as well
    submit(d);
    QLabel* msg = DialogAccess::msg(*d);
    EXPECT_EQ(msg->text(), QStringLiteral("两次输入的密码不一致"));
    EXPECT_EQ(colour_of(msg), MSG_ERROR);
    EXPECT_TRUE(service.calls().empty());
    EXPECT_TRUE(DialogAccess::btn(*d)->isEnabled());
}

TEST_F(Register, RuleMessagesStopTheSubmission) {
    struct Case {
        QString u, p;
        QString message;
    };
    const std::vector<Case> cases = {
        {"abc", "", QStringLiteral("密码长度需 6-32 位")},
        {"ab", "secret1", QStringLiteral("账号名需 3-16 位字母 / 数字 / 下划线")},
        {QStringLiteral("张三丰"), "secret1",
         QStringLiteral("账号名需 3-16 位字母 / 数字 / 下划线")},
    };
    RegisterDialog* d = open_register();
    for (const Case& c : cases) {
        fill(d, c.u, c.p, c.p);
        submit(d);
        EXPECT_EQ(DialogAccess::msg(*d)->text(), c.message) << c.u.toStdString();
        EXPECT_EQ(colour_of(DialogAccess::msg(*d)), MSG_ERROR);
    }
    EXPECT_TRUE(service.calls().empty());
}

TEST_F(Register, SubmitsTheTrimmedNameAndNamesItInTheSuccessBox) {
    service.hold();
    service.answer({true, "name-from-server"});
    QPointer<RegisterDialog> d = open_register();
    const RegisterDialog* opened = d;
    // Ideographic, ordinary and tab spaces around the name; the password's
    // own spaces travel as typed.
    fill(d, QStringLiteral("\u3000 abc\t\u3000"), " pass1 ", " pass1 ");
    submit(d);

    // Submitting: the button is off and the line says so in green.
    QPushButton* btn = DialogAccess::btn(*d);
    QLabel* msg = DialogAccess::msg(*d);
    EXPECT_FALSE(btn->isEnabled());
    EXPECT_EQ(btn->text(), QStringLiteral("注册中…"));
    EXPECT_EQ(msg->text(), QStringLiteral("正在提交…"));
    EXPECT_EQ(colour_of(msg), MSG_INFO);
    // A second press while submitting does nothing.
    QTest::mouseClick(btn, Qt::LeftButton);
    // Editing during the submission changes nothing of it.
    DialogAccess::entry(*d, "u")->setText("zzz");
    QTRY_COMPARE(service.calls().size(), 1u);
    service.release();

    QTRY_COMPARE(service.boxes.size(), 1u);
    EXPECT_EQ(service.calls().at(0), std::make_pair(std::string("abc"), std::string(" pass1 ")));
    EXPECT_EQ(service.boxes[0].owner, opened);
    EXPECT_EQ(service.boxes[0].title, "Corvath");
    EXPECT_EQ(service.boxes[0].text, SUCCESS);
    // The dialog closes once the box is dismissed.
    QTRY_VERIFY(d.isNull());
}

TEST_F(Register, FailureShowsTheTextAndKeepsTheFields) {
    const std::string long_error =
        "该账号名已被注册，请换一个账号名后重试；如果这是你的账号，请直接登录游戏。";
    service.answer({false, long_error});
    RegisterDialog* d = open_register();
    fill(d, "abc", "secret1", "secret1");
    submit(d);

    QPushButton* btn = DialogAccess::btn(*d);
    QTRY_VERIFY(btn->isEnabled());
    QLabel* msg = DialogAccess::msg(*d);
    EXPECT_EQ(msg->text(), QString::fromStdString(long_error));
    EXPECT_EQ(colour_of(msg), MSG_ERROR);
    EXPECT_EQ(btn->text(), QStringLiteral("立即注册"));
    EXPECT_EQ(DialogAccess::entry(*d, "u")->text(), "abc");
    EXPECT_EQ(DialogAccess::entry(*d, "p")->text(), "secret1");
    EXPECT_EQ(DialogAccess::entry(*d, "p2")->text(), "secret1");
    EXPECT_TRUE(service.boxes.empty());
    EXPECT_TRUE(d->isVisible());
    // The long text wraps onto further lines inside the 320 px.
    const QFontMetrics fm(msg->font());
    EXPECT_GT(fm.horizontalAdvance(msg->text()), 320);
    QTRY_VERIFY(msg->height() >= 2 * fm.lineSpacing());
    EXPECT_TRUE(msg->alignment() & Qt::AlignLeft);
}

// The player may close the dialog while the service works. An account made
// meanwhile is still announced, over the launcher window, so that the next
// try does not meet "name taken" unexplained; a failure is not worth a box.
TEST_F(Register, AResultAfterClosingTellsOnlyASuccessOverTheWindow) {
    struct Case {
        const char* what;
        register_api::Result answer;
        bool told;
    };
    for (const Case& c : {Case{"success", {true, "from-server"}, true},
                          Case{"failure", {false, "该账号名已被注册"}, false}}) {
        SCOPED_TRACE(c.what);
        FakeService late;
        late.hold();
        late.answer(c.answer);
        QPointer<RegisterDialog> d = new RegisterDialog(&owner, late.hooks());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
        fill(d, "abc", "secret1", "secret1");
        submit(d);
        QTRY_COMPARE(late.calls().size(), 1u);
        QTest::keyClick(DialogAccess::entry(*d, "p"), Qt::Key_Escape);
        QTRY_VERIFY(d.isNull());

        late.release();
        // Every result is posted once nothing holds the service any more.
        QTRY_VERIFY(late.unused());
        QTest::qWait(0);
        ASSERT_EQ(late.boxes.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(late.boxes[0].owner, &owner);
            EXPECT_EQ(late.boxes[0].title, "Corvath");
            EXPECT_EQ(late.boxes[0].text, SUCCESS);
        }
        EXPECT_TRUE(owner.findChildren<QDialog*>().isEmpty());
    }
}

// A service's text is shown as it came: markup in it is not read, so an
// <img> cannot pull a local file into the dialog.
TEST_F(Register, MarkupFromTheServiceIsShownAsText) {
    corvath::testing::TempDir dir;
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    const auto picture = dir.path() / "red.png";
    ASSERT_TRUE(red.save(QString::fromStdString(picture.string())));
    const std::string markup = "<img src=\"" + picture.string() + "\"><b>已注册</b>";
    service.answer({false, markup});
    RegisterDialog* d = open_register();
    fill(d, "abc", "secret1", "secret1");
    submit(d);
    QTRY_VERIFY(DialogAccess::btn(*d)->isEnabled());

    QLabel* msg = DialogAccess::msg(*d);
    EXPECT_EQ(msg->text(), QString::fromStdString(markup));
    QTRY_VERIFY(msg->height() > 0);
    EXPECT_EQ(red_pixels(msg->grab().toImage()), 0);
}

// The red button stays flat whatever happens to it: no focus band after a
// press, none when reached by Tab, none while disabled. A press leaves the
// focus where the player had it, and a submission started from the keyboard
// neither moves the focus into the name entry nor selects the name.
TEST_F(Register, TheButtonStaysFlatAndLeavesTheFocusWhereItWas) {
    RegisterDialog* d = open_register();
    QPushButton* btn = DialogAccess::btn(*d);
    QLineEdit* name = DialogAccess::entry(*d, "u");
    QLineEdit* password = DialogAccess::entry(*d, "p");
    QTRY_COMPARE(QApplication::focusWidget(), name);

    // The player tabs to the password (from now on the style marks the
    // keyboard focus), then presses the button, which stays enabled since
    // the passwords differ.
    fill(d, "abc", "secret1", "secret2");
    QTest::keyClick(name, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), password);
    submit(d);
    EXPECT_EQ(DialogAccess::msg(*d)->text(), QStringLiteral("两次输入的密码不一致"));
    EXPECT_EQ(QApplication::focusWidget(), password);
    EXPECT_EQ(off_the_red(btn->grab().toImage()), "");

    // Reached by Tab and pressed with the space bar.
    fill(d, "abc", "secret1", "secret1");
    service.hold();
    service.answer({false, "暂停注册"});
    QTest::keyClick(password, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), btn);
    EXPECT_EQ(off_the_red(btn->grab().toImage()), "") << "focused";
    QTest::keyClick(btn, Qt::Key_Space);
    QTRY_COMPARE(service.calls().size(), 1u);
    EXPECT_FALSE(btn->isEnabled());
    EXPECT_EQ(off_the_red(btn->grab().toImage()), "") << "disabled";
    EXPECT_NE(QApplication::focusWidget(), name);
    EXPECT_TRUE(name->selectedText().isEmpty());
    if (QWidget* focus = QApplication::focusWidget()) QTest::keyClick(focus, Qt::Key_X);
    EXPECT_EQ(name->text(), "abc");

    service.release();
    QTRY_VERIFY(btn->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), btn);
    EXPECT_EQ(off_the_red(btn->grab().toImage()), "") << "focused again";
}

TEST_F(Register, TheNameEntryHasTheFocusSoonAfterOpening) {
    RegisterDialog* d = open_register();
    QTRY_COMPARE(QApplication::focusWidget(), DialogAccess::entry(*d, "u"));
}

TEST_F(Register, EscapeFromAnEntryClosesAndReturnDoesNotSubmit) {
    QPointer<RegisterDialog> d = open_register();
    fill(d, "abc", "secret1", "secret1");
    QLineEdit* p2 = DialogAccess::entry(*d, "p2");
    p2->setFocus();
    QTest::keyClick(p2, Qt::Key_Return);
    QTest::qWait(0);
    EXPECT_TRUE(service.calls().empty());
    EXPECT_TRUE(DialogAccess::btn(*d)->isEnabled());

    QTest::keyClick(p2, Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    QTRY_VERIFY(d.isNull());
}

}  // namespace
}  // namespace corvath::launcher::test
