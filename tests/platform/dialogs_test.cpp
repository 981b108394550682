// The real dialogs on Qt Widgets, worked as a user works them: keys typed into the input box,
// buttons pressed by their role; and the open-file dialog's filter in Qt's form.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <functional>

#include "platform/dialogs.h"
#include "platform/qt_translations.h"
#include "support/dialog_user.h"

using namespace varudo;
using varudo::test::dialog_button;
using varudo::test::when_dialog_opens;

namespace {

// The filter has a description, a bar, then patterns split by semicolons; expected is the
// description followed by the patterns in brackets, split by blanks.
struct FilterCase {
    QString filter;
    QString expected;
};

// Only the part after the bar supplies patterns: *.jpge is missing from the first description and
// still arrives. Empty pieces are dropped, so "*.x;;*.y;" gives two patterns, and a filter without
// a bar passes through unchanged.
TEST(Dialogs, FileFilterBecomesQtForm) {
    const FilterCase cases[] = {
        {QStringLiteral("图片文件(*.bmp;*.jpg;*.png;*.gif)|*.bmp;*.jpg;*.png;*.gif;*.jpge"),
         QStringLiteral("图片文件(*.bmp;*.jpg;*.png;*.gif) (*.bmp *.jpg *.png *.gif *.jpge)")},
        {QStringLiteral("全部|*.*"), QStringLiteral("全部 (*.*)")},
        {QStringLiteral("a|*.x;;*.y;"), QStringLiteral("a (*.x *.y)")},
        {QStringLiteral("no bar (*.bmp)"), QStringLiteral("no bar (*.bmp)")},
    };
    for (const FilterCase& c : cases) EXPECT_EQ(qt_file_filter(c.filter), c.expected) << c.filter.toStdString();
}

// What the user does in the input box, and what it showed meanwhile.
struct Seen {
    QString title, prompt, text_at_open, text_typed;
    // Starts as true, so a test that expects a disabled button passes only if it really read the
    // button's state.
    bool ok_enabled = true;
};

// The handler is registered before input_number is called, because that call blocks until the
// dialog closes. act therefore has to close the dialog itself, by a button, a key or close(). The
// range is fixed at 0 to 765, and what was seen on the way goes into seen.
NumberAnswer work_input_box(int initial, const std::function<void(QSpinBox&, QDialog&)>& act, Seen* seen) {
    when_dialog_opens([&](QDialog& dialog) {
        seen->title = dialog.windowTitle();
        if (auto* label = dialog.findChild<QLabel*>()) seen->prompt = label->text();
        auto* spin = dialog.findChild<QSpinBox*>();
        if (!spin) {
            ADD_FAILURE() << "the input box has no whole-number field";
            // Rejecting the dialog lets input_number return, so a missing field fails the test
            // instead of leaving it waiting.
            dialog.reject();
            return;
        }
        // Read before act touches the field, so it is the text the box itself made from the
        // initial value.
        seen->text_at_open = spin->text();
        act(*spin, dialog);
    });
    QtDialogs dialogs;
    return dialogs.input_number(nullptr, QStringLiteral("请输入图像处理的允许色差值"), QStringLiteral("设置色差值"),
                                initial, 0, 765);
}

// The old text is removed first, then the keys go in one at a time, so each is accepted or refused
// on its own as for a real user. Empty keys leave the field empty.
void retype(QSpinBox& spin, const QString& keys, Seen* seen) {
    spin.selectAll();
    QTest::keyClick(&spin, Qt::Key_Delete);
    QTest::keyClicks(&spin, keys);
    // The text is read back because it can be shorter than the keys sent.
    seen->text_typed = spin.text();
}

// Typing 999 shows the rule for the upper end: 9 and 99 fit, the third 9 would make 999, above
// 765, so it is refused and 99 is confirmed. An initial value out of range is moved to the nearest
// end before the box shows it: 100000 opens as 765 and -3 as 0.
TEST(Dialogs, WholeNumberBoxConfirmsOnlyNumbersOfItsRange) {
    struct Case {
        const char* what;
        int initial;
        QString keys;
        QString shown_at_open, typed;
        int value;
    };
    // Keys that cannot make a number of 0 to 765 are refused as they are typed.
    const Case cases[] = {
        {"a number", 20, "35", "20", "35", 35},
        {"letters after the number", 20, "12abc", "20", "12", 12},
        {"letters only keep nothing", 20, "abc7", "20", "7", 7},
        {"no minus sign below 0", 20, "-5", "20", "5", 5},
        {"above the range", 20, "999", "20", "99", 99},
        {"the largest", 0, "765", "0", "765", 765},
        {"a blank, a decimal point", 20, "4 .2", "20", "42", 42},
        {"stored value beyond the range opens at the largest", 100000, "1", "765", "1", 1},
        {"negative stored value opens at 0", -3, "8", "0", "8", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Seen seen;
        const NumberAnswer answer = work_input_box(
            c.initial,
            [&](QSpinBox& spin, QDialog& dialog) {
                retype(spin, c.keys, &seen);
                QPushButton* ok = dialog_button(dialog, QDialogButtonBox::Ok);
                ASSERT_NE(ok, nullptr);
                // The state is taken before the click, since a successful click closes the dialog.
                seen.ok_enabled = ok->isEnabled();
                ok->click();
            },
            &seen);
        EXPECT_EQ(seen.title, QStringLiteral("设置色差值"));
        EXPECT_EQ(seen.prompt, QStringLiteral("请输入图像处理的允许色差值"));
        EXPECT_EQ(seen.text_at_open, c.shown_at_open);
        EXPECT_EQ(seen.text_typed, c.typed);
        EXPECT_TRUE(seen.ok_enabled);
        EXPECT_TRUE(answer.confirmed);
        EXPECT_EQ(answer.value, c.value);
    }
}

// With no digits in the field there is no number to return, so OK is disabled and the only way on
// is to type or to cancel.
TEST(Dialogs, WholeNumberBoxCannotBeConfirmedEmpty) {
    Seen seen;
    bool still_open_after_ok = false;
    const NumberAnswer answer = work_input_box(
        20,
        [&](QSpinBox& spin, QDialog& dialog) {
            retype(spin, QString(), &seen);
            QPushButton* ok = dialog_button(dialog, QDialogButtonBox::Ok);
            ASSERT_NE(ok, nullptr);
            seen.ok_enabled = ok->isEnabled();
            // A click on a disabled button does nothing in Qt, so the dialog must still be visible
            // on the next line.
            ok->click();
            still_open_after_ok = dialog.isVisible();
            // Cancelling is what finally ends the blocked input_number call and gives the
            // unconfirmed answer.
            dialog_button(dialog, QDialogButtonBox::Cancel)->click();
        },
        &seen);
    EXPECT_EQ(seen.text_typed, QString());
    EXPECT_FALSE(seen.ok_enabled);
    EXPECT_TRUE(still_open_after_ok);
    EXPECT_FALSE(answer.confirmed);
}

TEST(Dialogs, WholeNumberBoxCancelledGivesNothing) {
    // The three ways out are the Cancel button, the Escape key pressed in the field, and closing
    // the window. The first types a digit beforehand, so an edited number is not taken for a
    // confirmed one.
    const std::function<void(QSpinBox&, QDialog&)> ways[] = {
        [](QSpinBox& spin, QDialog& dialog) {
            QTest::keyClicks(&spin, QStringLiteral("5"));
            dialog_button(dialog, QDialogButtonBox::Cancel)->click();
        },
        [](QSpinBox& spin, QDialog&) { QTest::keyClick(&spin, Qt::Key_Escape); },
        [](QSpinBox&, QDialog& dialog) { dialog.close(); },
    };
    for (const auto& way : ways) {
        Seen seen;
        // Only the confirmed flag is checked: the value of a cancelled answer is not part of what
        // this test promises.
        EXPECT_FALSE(work_input_box(20, way, &seen).confirmed);
    }
}

// The real-number box of the editor's free rotation: it opens with its initial text as given
// and takes the keys of a decimal number.
TEST(Dialogs, RealNumberBoxShowsItsInitialTextAndTakesDecimalNumbers) {
    // Empty keys mean that the field is not touched, so the first row confirms the initial "1".
    // That differs from retype(), where empty keys clear the field.
    struct Case {
        const char* what;
        QString keys;
        QString typed;
        float value;
    };
    // Refused keys vanish singly and the rest join up: "12abc e3" loses its letters and the blank
    // and leaves 123, not 12 or 12000. A lone minus sign may be typed, and reads as 0 when
    // confirmed.
    const Case cases[] = {
        {"the initial text confirmed", QString(), "1", 1},
        {"a whole number", "30", "30", 30},
        {"a fraction, negative", "-2.5", "-2.5", -2.5f},
        {"letters and exponents are refused", "12abc e3", "123", 123},
        {"a sign alone counts as 0", "-", "-", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString title, prompt, at_open, typed;
        when_dialog_opens([&](QDialog& dialog) {
            title = dialog.windowTitle();
            if (auto* label = dialog.findChild<QLabel*>()) prompt = label->text();
            auto* edit = dialog.findChild<QLineEdit*>();
            if (!edit) {
                ADD_FAILURE() << "the input box has no text field";
                // The box is closed here as well, so that input_real returns and the failure is
                // reported.
                dialog.reject();
                return;
            }
            at_open = edit->text();
            if (!c.keys.isEmpty()) {
                edit->selectAll();
                QTest::keyClick(edit, Qt::Key_Delete);
                QTest::keyClicks(edit, c.keys);
            }
            typed = edit->text();
            dialog_button(dialog, QDialogButtonBox::Ok)->click();
        });
        QtDialogs dialogs;
        // No row expects -100, so a match proves that input_real wrote the value, also in the row
        // that expects 0.
        float value = -100;
        EXPECT_TRUE(dialogs.input_real(QStringLiteral("请输入需要调整角度"), QStringLiteral("自由旋转"),
                                       QStringLiteral("1"), value));
        EXPECT_EQ(title, QStringLiteral("自由旋转"));
        EXPECT_EQ(prompt, QStringLiteral("请输入需要调整角度"));
        EXPECT_EQ(at_open, QStringLiteral("1"));
        EXPECT_EQ(typed, c.typed);
        EXPECT_EQ(value, c.value);
    }
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in. Used
// directly in the test body it ends the test; inside a helper it would end only the helper.
#define SKIP_WITHOUT_CHINESE_QT_TEXTS()                                                                     \
    if (!QFileInfo::exists(qt_chinese_translation_file()))                                                  \
    GTEST_SKIP() << "Qt's Chinese texts are not installed (" << qt_chinese_translation_file().toStdString() \
                 << "); scripts/install-deps installs them"

// Qt's own texts are Chinese like the rest of the interface.
TEST(Dialogs, MessageBoxButtonsSpeakChinese) {
    SKIP_WITHOUT_CHINESE_QT_TEXTS();
    struct Case {
        Buttons buttons;
        QDialogButtonBox::StandardButton press;
        bool result;
    };
    const Case cases[] = {
        {Buttons::ok_cancel, QDialogButtonBox::Ok, true},
        {Buttons::ok_cancel, QDialogButtonBox::Cancel, false},
        {Buttons::ok, QDialogButtonBox::Ok, true},
    };
    for (const Case& c : cases) {
        // The placeholder stays when the box has no Cancel button, so the row with OK alone also
        // checks that no second button is there.
        QString ok_text, cancel_text = QStringLiteral("<none>"), text;
        when_dialog_opens([&](QDialog& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            // A failed ASSERT leaves only this lambda, not the test around it.
            ASSERT_NE(box, nullptr);
            text = box->text();
            if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok_text = ok->text();
            if (QAbstractButton* cancel = box->button(QMessageBox::Cancel)) cancel_text = cancel->text();
            // The cast works because QMessageBox and QDialogButtonBox give their standard buttons
            // the same values.
            box->button(QMessageBox::StandardButton(c.press))->click();
        });
        QtDialogs dialogs;
        EXPECT_EQ(dialogs.message(QStringLiteral("是否继续扫描"), c.buttons, Icon::information), c.result);
        EXPECT_EQ(text, QStringLiteral("是否继续扫描"));
        // Compared as UTF-8 strings, which gtest prints as readable text when they differ.
        EXPECT_EQ(ok_text.toStdString(), "确定");
        EXPECT_EQ(cancel_text.toStdString(), c.buttons == Buttons::ok_cancel ? "取消" : "<none>");
    }
}

TEST(Dialogs, FolderAndFileDialogsSpeakChinese) {
    SKIP_WITHOUT_CHINESE_QT_TEXTS();
    // Both dialogs are wrapped as calls that return a path, so one loop can open, read and cancel
    // either of them.
    const std::function<QString(QtDialogs&)> opens[] = {
        [](QtDialogs& d) { return d.browse_folder(QStringLiteral("选择保存目录")); },
        [](QtDialogs& d) { return d.open_file(QStringLiteral("图片文件(*.bmp;*.jpg)|*.bmp;*.jpg")); },
    };
    for (const auto& open : opens) {
        QString cancel_text;
        when_dialog_opens([&](QDialog& dialog) {
            QPushButton* cancel = dialog_button(dialog, QDialogButtonBox::Cancel);
            ASSERT_NE(cancel, nullptr);
            // The caption is copied before the click, because the click ends the dialog and the
            // button may go with it.
            cancel_text = cancel->text();
            cancel->click();
        });
        QtDialogs dialogs;
        // A cancelled dialog gives an empty path, for folders and files alike.
        EXPECT_EQ(open(dialogs), QString());
        EXPECT_EQ(cancel_text.toStdString(), "取消");
    }
}

}  // namespace
