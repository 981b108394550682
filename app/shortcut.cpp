// The desktop shortcut offered once at start.
#include <QFileInfo>

#include "app/main_window.h"
#include "platform/dialogs.h"
#include "platform/shell.h"

namespace varudo {

void MainWindow::offer_desktop_shortcut() {
    const QString key = QStringLiteral("快捷方式");
    if (!read_setting(key).isEmpty()) return;
    // The shortcut is a desktop entry; a file of that name means the user has it already.
    const QString link = platform.shell->desktop_folder() + QStringLiteral("Varudo.desktop");
    if (QFileInfo::exists(link)) return;
    // Offered once, whatever the answer: remembered before the question.
    write_setting(key, QStringLiteral("0"));
    platform.dialogs->beep();
    if (!platform.dialogs->message(QStringLiteral("是否为 【Varudo】 创建桌面快捷方式？"), Buttons::ok_cancel,
                                   Icon::none))
        return;
    if (!platform.shell->create_shortcut(link, platform.program_file, QStringLiteral("Kelmora")))
        platform.dialogs->message(QStringLiteral("创建桌面快捷方式失败"), Buttons::ok, Icon::error);
}

}  // namespace varudo
