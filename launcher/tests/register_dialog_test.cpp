// The registration dialog on the offscreen platform, against a fake
// registration service.
#include <QLabel>
#include <QLineEdit>

#include "dialog_fixture.h"

namespace corvath::launcher::test {
namespace {

const QString SUCCESS = QStringLiteral("账号「abc」注册成功！\n现在可以用它登录游戏了。");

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

TEST_F(Register, ClosingDuringASubmissionDropsTheResult) {
    service.hold();
    QPointer<RegisterDialog> d = open_register();
    fill(d, "abc", "secret1", "secret1");
    submit(d);
    QTRY_COMPARE(service.calls().size(), 1u);
    QTest::keyClick(DialogAccess::entry(*d, "p"), Qt::Key_Escape);
    QTRY_VERIFY(d.isNull());

    service.release();
    // Every result is posted once nothing holds the service any more.
    QTRY_VERIFY(service.unused());
    QTest::qWait(0);
    EXPECT_TRUE(service.boxes.empty());
    EXPECT_TRUE(owner.findChildren<QDialog*>().isEmpty());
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
