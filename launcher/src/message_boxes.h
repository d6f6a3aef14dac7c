// The one way the launcher opens a message box.
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace corvath::launcher {

// A modal box owned by `owner`; returns the button pressed. Its text is shown
// as it is, never read as markup: texts from servers and workers reach it.
QMessageBox::StandardButton show_box(QMessageBox::Icon icon, QWidget* owner, const QString& title,
                                     const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok);

}  // namespace corvath::launcher
