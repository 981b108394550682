// The history list of saved pictures: one row per successful save of this run.
#include <QFileInfo>
#include <QTreeWidget>

#include "app/main_window.h"
#include "platform/dialogs.h"
#include "platform/shell.h"

namespace varudo {

void MainWindow::add_history_row(const QString& path) {
    // Rows are only ever appended, so a row's number is its position counted from 1.
    const int rows = controls_.history_list->topLevelItemCount();
    auto* row = new QTreeWidgetItem(controls_.history_list);
    row->setText(0, QString::number(rows + 1));
    row->setText(1, path);
}

void MainWindow::on_history_double_click() {
    const QList<QTreeWidgetItem*> selected = controls_.history_list->selectedItems();
    if (selected.isEmpty()) return;
    const QString path = selected.first()->text(1);
    if (QFileInfo(path).isFile()) {
        platform.shell->open_file(path);
    } else {
        platform.dialogs->message(QStringLiteral("文件不存在"), Buttons::ok, Icon::error);
    }
}

}  // namespace varudo
