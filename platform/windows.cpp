/*
 * Blocks in the dialog's nested event loop, dropping its result code.
 */
#include "windows.h"

#include <QDialog>

namespace varudo {

void QtWindowRunner::run_modal(QDialog& window) { window.exec(); }

}  // namespace varudo
