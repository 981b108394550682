#include "dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>

namespace varudo {

bool QtDialogs::message(const QString& text, Buttons buttons, Icon icon) {
    QMessageBox box;
    box.setText(text);
    box.setWindowTitle(QStringLiteral(" "));
    switch (icon) {
    case Icon::none: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::error: box.setIcon(QMessageBox::Critical); break;
    case Icon::information: box.setIcon(QMessageBox::Information); break;
    }
    if (buttons == Buttons::ok_cancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

InputAnswer QtDialogs::input(QWidget* owner, const QString& prompt, const QString& title, const QString& initial,
                             InputMode mode) {
    QInputDialog dlg(owner);
    dlg.setWindowTitle(title);
    dlg.setLabelText(prompt);
    InputAnswer answer;
    if (mode == InputMode::real_number) {
        // A number field: whatever is confirmed is a number.
        dlg.setInputMode(QInputDialog::DoubleInput);
        dlg.setDoubleRange(-1e9, 1e9);
        dlg.setDoubleDecimals(6);
        dlg.setDoubleValue(initial.toDouble());
        answer.confirmed = dlg.exec() == QDialog::Accepted;
        if (answer.confirmed) answer.text = QString::number(dlg.doubleValue(), 'g', 12);
        return answer;
    }
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setTextValue(initial);
    answer.confirmed = dlg.exec() == QDialog::Accepted;
    if (answer.confirmed) {
        answer.text = dlg.textValue().trimmed();
        // The box takes numbers only; anything else counts as the empty text.
        bool ok = answer.text.isEmpty();
        if (!ok) {
            if (mode == InputMode::whole_number) {
                answer.text.toLongLong(&ok);
            } else {
                answer.text.toDouble(&ok);
            }
        }
        if (!ok) answer.text.clear();
    }
    return answer;
}

bool Dialogs::input_real(const QString& prompt, const QString& title, const QString& initial, float& value) {
    const InputAnswer answer = input(nullptr, prompt, title, initial, InputMode::real_number);
    if (!answer.confirmed) return false;
    // A text that is not a number counts as 0, as an empty entry does.
    value = answer.text.trimmed().toFloat();
    return true;
}

QString QtDialogs::browse_folder(const QString& title) {
    return QFileDialog::getExistingDirectory(nullptr, title);
}

QString qt_file_filter(const QString& filter) {
    const int bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0) return filter;
    const QString description = filter.left(bar);
    const QStringList patterns = filter.mid(bar + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString QtDialogs::open_file(const QString& filter) {
    return QFileDialog::getOpenFileName(nullptr, QString(), QString(), qt_file_filter(filter));
}

void QtDialogs::beep() { QApplication::beep(); }

bool ScriptedDialogs::message(const QString& text, Buttons buttons, Icon icon) {
    Shown shown{text, buttons, icon};
    messages.push_back(shown);
    log.push_back(QStringLiteral("message:") + text);
    if (on_message) on_message(shown);
    if (buttons == Buttons::ok) return true;
    if (answers.empty()) return default_answer;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

InputAnswer ScriptedDialogs::input(QWidget* owner, const QString& prompt, const QString& title,
                                   const QString& initial, InputMode mode) {
    input_calls.push_back({owner, prompt, title, initial, mode});
    log.push_back(QStringLiteral("input:") + prompt);
    if (inputs.empty()) return {};
    InputAnswer answer = inputs.front();
    inputs.pop_front();
    return answer;
}

QString ScriptedDialogs::browse_folder(const QString& title) {
    log.push_back(QStringLiteral("folder:") + title);
    if (folders.empty()) return {};
    QString folder = folders.front();
    folders.pop_front();
    return folder;
}

QString ScriptedDialogs::open_file(const QString& filter) {
    log.push_back(QStringLiteral("file:") + filter);
    if (files.empty()) return {};
    QString file = files.front();
    files.pop_front();
    return file;
}

void ScriptedDialogs::beep() {
    ++beeps;
    log.push_back(QStringLiteral("beep"));
}

std::vector<QString> ScriptedDialogs::texts() const {
    std::vector<QString> out;
    for (const auto& m : messages) out.push_back(m.text);
    return out;
}

}  // namespace varudo
