#include "dialogs.h"

#include <QApplication>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QStringList>
#include <algorithm>
#include <climits>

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
    InputAnswer answer;
    if (mode == InputMode::whole_number) {
        const NumberAnswer number = input_number(owner, prompt, title, initial.trimmed().toInt(), INT_MIN, INT_MAX);
        answer.confirmed = number.confirmed;
        if (number.confirmed) answer.text = QString::number(number.value);
        return answer;
    }
    // A text field that opens with the initial text as given ("1", where a number field would
    // show "1.000000") and takes only keys that can make a decimal number.
    QInputDialog dlg(owner);
    dlg.setWindowTitle(title);
    dlg.setLabelText(prompt);
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setTextValue(initial);
    if (auto* edit = dlg.findChild<QLineEdit*>()) {
        auto* validator = new QDoubleValidator(-1e9, 1e9, 6, edit);
        validator->setNotation(QDoubleValidator::StandardNotation);
        validator->setLocale(QLocale::c());
        edit->setValidator(validator);
    }
    answer.confirmed = dlg.exec() == QDialog::Accepted;
    if (answer.confirmed) answer.text = dlg.textValue();
    return answer;
}

NumberAnswer QtDialogs::input_number(QWidget* owner, const QString& prompt, const QString& title, int initial,
                                     int minimum, int maximum) {
    // A spin box: its validator refuses keys that cannot make a number of the range, and OK
    // stays disabled while the text is not one (empty, or only a sign).
    QInputDialog dlg(owner);
    dlg.setWindowTitle(title);
    dlg.setLabelText(prompt);
    dlg.setInputMode(QInputDialog::IntInput);
    dlg.setIntRange(minimum, maximum);
    dlg.setIntStep(1);
    dlg.setIntValue(std::clamp(initial, minimum, maximum));
    NumberAnswer answer;
    answer.confirmed = dlg.exec() == QDialog::Accepted;
    if (answer.confirmed) answer.value = dlg.intValue();
    return answer;
}

bool Dialogs::input_real(const QString& prompt, const QString& title, const QString& initial, float& value) {
    const InputAnswer answer = input(nullptr, prompt, title, initial, InputMode::real_number);
    if (!answer.confirmed) return false;
    // A text that is not a number counts as 0, as an empty entry does.
    value = answer.text.trimmed().toFloat();
    return true;
}

QString QtDialogs::browse_folder(const QString& title) { return QFileDialog::getExistingDirectory(nullptr, title); }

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

}  // namespace varudo
