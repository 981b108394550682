/*
 * Lets a test act on a modal dialog although the call that opened it has not returned: a timer
 * armed beforehand fires inside the dialog's own event loop and hands the dialog to the test's
 * function.
 */
#include "dialog_user.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

namespace varudo::test {

void when_dialog_opens(std::function<void(QDialog&)> user) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, user = std::move(user)] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            // Stopped before the user acts, because that action may run a nested event loop in
            // which another timeout would find the same dialog.
            poll->stop();
            poll->deleteLater();
            user(*dialog);
            // Having the dialog as context drops this check if the dialog is destroyed first.
            QTimer::singleShot(3000, dialog, [dialog] {
                if (!dialog->isVisible()) return;
                ADD_FAILURE() << "the dialog was left open";
                dialog->reject();
            });
            return;
        }
    });
    poll->start();
}

QPushButton* dialog_button(QDialog& dialog, QDialogButtonBox::StandardButton role) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    return buttons ? buttons->button(role) : nullptr;
}

}  // namespace varudo::test
