#pragma once
// Message boxes, the input box, the folder browser, the open-file dialog and the beep.
#include <QString>
#include <deque>
#include <functional>
#include <vector>

class QWidget;

namespace varudo {

enum class Icon { none, error, information };
enum class Buttons { ok, ok_cancel };
enum class InputMode { whole_number, real_number };

struct InputAnswer {
    bool confirmed = false;
    QString text;
};

// What the whole-number input box gave back: the number only when OK was chosen.
struct NumberAnswer {
    bool confirmed = false;
    int value = 0;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Modal; window events keep being dispatched while it is open. True when OK was chosen.
    virtual bool message(const QString& text, Buttons buttons, Icon icon) = 0;
    // The input box, its entry as text. Its field takes numbers of its mode only, so whatever
    // is confirmed is a number (whole_number: any 32-bit whole number).
    virtual InputAnswer input(QWidget* owner, const QString& prompt, const QString& title, const QString& initial,
                              InputMode mode) = 0;
    // The whole-number input box: it takes whole numbers from `minimum` to `maximum` only, so
    // a text that is not such a number cannot be confirmed. It opens showing `initial`, brought
    // into the range. Cancel and closing the box give `confirmed` false.
    virtual NumberAnswer input_number(QWidget* owner, const QString& prompt, const QString& title, int initial,
                                      int minimum, int maximum) = 0;
    // The chosen folder, or empty when cancelled.
    virtual QString browse_folder(const QString& title) = 0;
    // filter in the form "description|pattern;pattern"; the chosen file's full path, or empty.
    virtual QString open_file(const QString& filter) = 0;
    virtual void beep() = 0;

    // The input box in real-number mode, without an owner window: true when confirmed, and
    // then `value` holds the entry (an empty entry is 0); `value` is untouched otherwise.
    bool input_real(const QString& prompt, const QString& title, const QString& initial, float& value);
};

// Real dialogs on Qt Widgets.
class QtDialogs : public Dialogs {
public:
    bool message(const QString& text, Buttons buttons, Icon icon) override;
    InputAnswer input(QWidget* owner, const QString& prompt, const QString& title, const QString& initial,
                      InputMode mode) override;
    NumberAnswer input_number(QWidget* owner, const QString& prompt, const QString& title, int initial, int minimum,
                              int maximum) override;
    QString browse_folder(const QString& title) override;
    QString open_file(const QString& filter) override;
    void beep() override;
};

// Converts "description|p1;p2" into Qt's "description (p1 p2)".
QString qt_file_filter(const QString& filter);

}  // namespace varudo
