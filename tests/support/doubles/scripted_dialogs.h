#pragma once
// The user of the tests' message boxes, input boxes and file choosers.
#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "platform/dialogs.h"

namespace varudo {

// A user who answers from a script. Every call is recorded in `log` in order
// ("beep", "message:<text>", "input:<prompt>", "folder:<title>", "file:<filter>").
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        QString text;
        Buttons buttons;
        Icon icon;
    };
    struct InputCall {
        QWidget* owner;
        QString prompt, title, initial;
        InputMode mode;
        int minimum = 0, maximum = 0;  // the range of the whole-number box
    };

    std::vector<Shown> messages;
    std::vector<InputCall> input_calls;
    std::vector<QString> log;
    int beeps = 0;

    // Answers, taken in order; when a queue is empty the default applies.
    std::deque<bool> answers;
    bool default_answer = true;
    std::deque<InputAnswer> inputs;    // for input()
    std::deque<NumberAnswer> numbers;  // for input_number()
    std::deque<QString> folders;
    std::deque<QString> files;
    // Runs while a message box is "open", before it is answered (the box's own event dispatch).
    std::function<void(const Shown&)> on_message;

    bool message(const QString& text, Buttons buttons, Icon icon) override;
    InputAnswer input(QWidget* owner, const QString& prompt, const QString& title, const QString& initial,
                      InputMode mode) override;
    NumberAnswer input_number(QWidget* owner, const QString& prompt, const QString& title, int initial, int minimum,
                              int maximum) override;
    QString browse_folder(const QString& title) override;
    QString open_file(const QString& filter) override;
    void beep() override;

    // Texts of all messages shown so far.
    std::vector<QString> texts() const;
};

}  // namespace varudo
