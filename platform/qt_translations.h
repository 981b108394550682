#pragma once
// Qt's own texts (the buttons of message boxes and input boxes, the folder and file dialogs,
// the context menus of edit boxes) in Simplified Chinese like the rest of the interface,
// whatever the machine's locale.
#include <QString>

class QCoreApplication;

namespace varudo {

// Qt's Simplified Chinese texts for its base widgets, in Qt's translations folder.
QString qt_chinese_translation_file();

// Installs those texts into the application. False, with a warning on standard error, when the
// file is missing or unreadable; Qt then keeps its English texts. A second call for the same
// application does nothing.
bool install_qt_chinese(QCoreApplication& app);

}  // namespace varudo
