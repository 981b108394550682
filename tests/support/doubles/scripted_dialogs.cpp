/*
 * Stands in for the user at the program's dialogs: a test fills queues of answers beforehand, and
 * the calls take them from the front. Every dialog call and beep also adds a line to one shared
 * log, so a test can check the order across different kinds. An empty queue never blocks; it gives
 * a fallback answer.
 */
#include "scripted_dialogs.h"

namespace varudo {

bool ScriptedDialogs::message(const QString& text, Buttons buttons, Icon icon) {
    Shown shown{text, buttons, icon};
    messages.push_back(shown);
    log.push_back(QStringLiteral("message:") + text);
    // Runs before the answer is chosen, so the hook can still queue the answer to this very
    // message.
    if (on_message) on_message(shown);
    // A message with only an OK button takes nothing from the queue, so tests queue answers for
    // real questions only.
    if (buttons == Buttons::ok) return true;
    if (answers.empty()) return default_answer;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

InputAnswer ScriptedDialogs::input(QWidget* owner, const QString& prompt, const QString& title, const QString& initial,
                                   InputMode mode) {
    input_calls.push_back({owner, prompt, title, initial, mode});
    log.push_back(QStringLiteral("input:") + prompt);
    if (inputs.empty()) return {};
    InputAnswer answer = inputs.front();
    inputs.pop_front();
    return answer;
}

NumberAnswer ScriptedDialogs::input_number(QWidget* owner, const QString& prompt, const QString& title, int initial,
                                           int minimum, int maximum) {
    // Number prompts share input_calls and the "input:" prefix with text prompts, but take answers
    // from their own queue. The initial value is kept as text, 5 as "5".
    input_calls.push_back({owner, prompt, title, QString::number(initial), InputMode::whole_number, minimum, maximum});
    log.push_back(QStringLiteral("input:") + prompt);
    if (numbers.empty()) return {};
    NumberAnswer answer = numbers.front();
    numbers.pop_front();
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
