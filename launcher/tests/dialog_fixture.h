// An owner window standing where a launcher window would, and helpers to
// open, fill and wait for the dialogs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include "corvath/skin/layout.h"
#include "dialog_access.h"

namespace corvath::launcher::test {

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner.setGeometry(100, 50, skin::W, skin::H);
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    }
    void TearDown() override {
        // Deletes whatever dialog is still open with its owner's children.
        QTest::qWait(0);
    }

    RegisterDialog* open_register() {
        auto* d = new RegisterDialog(&owner, service.hooks());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        return d;
    }

    void fill(RegisterDialog* d, const QString& u, const QString& p, const QString& p2) {
        DialogAccess::entry(*d, "u")->setText(u);
        DialogAccess::entry(*d, "p")->setText(p);
        DialogAccess::entry(*d, "p2")->setText(p2);
    }

    void submit(RegisterDialog* d) { QTest::mouseClick(DialogAccess::btn(*d), Qt::LeftButton); }

    static QString colour_of(QLabel* label) {
        return label->palette().color(label->foregroundRole()).name();
    }

    QWidget owner;
    FakeService service;
};

}  // namespace corvath::launcher::test
