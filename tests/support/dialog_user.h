#pragma once
// A user working Qt's real dialogs: acts on a dialog once it is open, inside its own event loop.
#include <QDialog>
#include <QDialogButtonBox>
#include <functional>

class QPushButton;

namespace varudo::test {

// Runs `user` on the next dialog that opens. A dialog the user left open is failed and closed
// after a few seconds, so that a broken case cannot hang the test.
void when_dialog_opens(std::function<void(QDialog&)> user);

// A button of the dialog's button box by its role, whatever its caption; null when it has none.
QPushButton* dialog_button(QDialog& dialog, QDialogButtonBox::StandardButton role);

}  // namespace varudo::test
