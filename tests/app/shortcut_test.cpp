// The desktop shortcut offered once at start, and the desktop entry that stands for it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/app_state.h"
#include "app/main_window.h"
#include "platform/gbk.h"
#include "platform/settings_file.h"
#include "support/test_platform.h"

namespace varudo::test {
namespace {

// Drives the window's shortcut offer against a scripted platform, and the real shell's writing of
// the desktop entry against a temporary folder. The offer tests prepare a settings file and a
// desktop, call the offer on a window, then compare the recorded dialogs, the stored key and the
// link. Two inputs decide whether the question appears: a non-empty key stops it, and with an
// empty or missing key an existing link stops it. The key becomes "0" before the question is
// shown, so later starts stay quiet whatever the answer was.
const QString kQuestion = QStringLiteral("是否为 【Varudo】 创建桌面快捷方式？");
const QString kFailed = QStringLiteral("创建桌面快捷方式失败");
const QString kKey = QStringLiteral("快捷方式");

// A file that cannot be opened reads as empty, so comparing the result with an expected entry also
// fails when the link is missing.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed assertion leaves only this helper, and the calling test carries on. The file closes on
// return, so the bytes are on disk before the tested code looks.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The path goes in without escaping, so this suits only programs whose path has no quote,
// backslash, backtick, dollar or percent sign.
QByteArray entry_for(const QString& program) {
    return "[Desktop Entry]\nType=Application\nName=Varudo\nComment=Kelmora\nExec=\"" + program.toUtf8() +
           "\"\nTerminal=false\n";
}

struct OfferCase {
    const char* name;
    const char* settings;  // boot.ini (UTF-8, written as GBK), nullptr: no file
    bool shortcut_there;
    bool answer;
    bool creation_fails;
    // Expected:
    bool asked;
    const char* key_after;
    // Compared only when the question is expected. KeyEmptyShortcutThere has false here although
    // its link exists throughout.
    bool shortcut_made;
};

void PrintTo(const OfferCase& c, std::ostream* os) { *os << c.name; }

class ShortcutOffer : public ::testing::TestWithParam<OfferCase> {};

TEST_P(ShortcutOffer, OfferedOnce) {
    const OfferCase& c = GetParam();
    TestPlatform tp;
    if (c.settings) write_file(tp.path_of(QStringLiteral("boot.ini")), to_gbk(QString::fromUtf8(c.settings)));
    const QString link = tp.shell.desktop + QStringLiteral("Varudo.desktop");
    if (c.shortcut_there) write_file(link, "someone's own");
    tp.dialogs.answers = {c.answer};
    tp.shell.fail_shortcut = c.creation_fails;
    // The marker differs from every key value in the table, so a question that never appeared
    // cannot pass for one asked with an empty key.
    QString key_while_asked = QStringLiteral("<not asked>");
    tp.dialogs.on_message = [&](const ScriptedDialogs::Shown& shown) {
        // The text is tested because the failure message comes through the same hook and would
        // overwrite the value taken at the question.
        if (shown.text == kQuestion) key_while_asked = read_setting_file(tp.path_of(QStringLiteral("boot.ini")), kKey);
    };

    AppState state(tp.platform());
    // The window is never shown, so the start handler does not run and the call below makes the
    // only offer.
    MainWindow window(state);
    window.offer_desktop_shortcut();

    EXPECT_EQ(read_setting_file(tp.path_of(QStringLiteral("boot.ini")), kKey), QString::fromUtf8(c.key_after));
    if (!c.asked) {
        EXPECT_TRUE(tp.dialogs.log.empty());
        EXPECT_TRUE(tp.shell.shortcuts.empty());
        EXPECT_EQ(QFileInfo::exists(link), c.shortcut_there);
        return;
    }
    // The beep, then the question with OK and Cancel and no icon, asked with the key already "0".
    ASSERT_GE(tp.dialogs.log.size(), 2u);
    EXPECT_EQ(tp.dialogs.log[0], QStringLiteral("beep"));
    ASSERT_GE(tp.dialogs.messages.size(), 1u);
    EXPECT_EQ(tp.dialogs.messages[0].text, kQuestion);
    EXPECT_EQ(tp.dialogs.messages[0].buttons, Buttons::ok_cancel);
    EXPECT_EQ(tp.dialogs.messages[0].icon, Icon::none);
    EXPECT_EQ(key_while_asked, QStringLiteral("0"));

    // The list records attempts, not successes: CreationFails expects the link here and yet no
    // file on the next line.
    EXPECT_EQ(tp.shell.shortcuts, c.answer ? std::vector<QString>{link} : std::vector<QString>{});
    EXPECT_EQ(QFileInfo::exists(link), c.shortcut_made);
    if (c.shortcut_made) EXPECT_EQ(read_all(link), entry_for(tp.platform().program_file));
    if (c.creation_fails) {
        ASSERT_EQ(tp.dialogs.messages.size(), 2u);
        EXPECT_EQ(tp.dialogs.messages[1].text, kFailed);
        EXPECT_EQ(tp.dialogs.messages[1].icon, Icon::error);
        EXPECT_EQ(tp.dialogs.messages[1].buttons, Buttons::ok);
    } else {
        EXPECT_EQ(tp.dialogs.messages.size(), 1u);
    }
}

// KeyZero and KeyOne show that either value stops the offer and is kept. The two ShortcutThere
// rows leave the key empty, so the offer can return once the link is gone.
INSTANTIATE_TEST_SUITE_P(
    Shortcut, ShortcutOffer,
    ::testing::Values(
        //         name                  settings                         there  answer fails  asked  key  made
        OfferCase{"NoSettingsFile", nullptr, false, true, false, true, "0", true},
        OfferCase{"KeyMissing", "[设置]\r\n分辨率=300\r\n", false, true, false, true, "0", true},
        OfferCase{"KeyEmpty", "[设置]\r\n快捷方式=\r\n", false, true, false, true, "0", true},
        OfferCase{"KeyEmptyShortcutThere", "[设置]\r\n快捷方式=\r\n", true, true, false, false, "", false},
        OfferCase{"NoKeyShortcutThere", nullptr, true, true, false, false, "", false},
        OfferCase{"Cancelled", nullptr, false, false, false, true, "0", false},
        OfferCase{"KeyZero", "[设置]\r\n快捷方式=0\r\n", false, true, false, false, "0", false},
        OfferCase{"KeyOne", "[设置]\r\n快捷方式=1\r\n", false, true, false, false, "1", false},
        OfferCase{"CreationFails", nullptr, false, true, true, true, "0", false}),
    [](const ::testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.name); });

// The user deletes a shortcut that kept the offer away: the next start asks.
TEST(ShortcutOfferAgain, AfterTheShortcutIsDeleted) {
    TestPlatform tp;
    const QString link = tp.shell.desktop + QStringLiteral("Varudo.desktop");
    write_file(link, "someone's own");
    AppState state(tp.platform());
    {
        // The inner scope ends the first window before the link is deleted, while the state and
        // the settings file carry over to the next one.
        MainWindow window(state);
        window.offer_desktop_shortcut();
    }
    EXPECT_TRUE(tp.dialogs.messages.empty());
    ASSERT_TRUE(QFile::remove(link));
    MainWindow window(state);
    window.offer_desktop_shortcut();
    ASSERT_EQ(tp.dialogs.messages.size(), 1u);
    EXPECT_EQ(tp.dialogs.messages[0].text, kQuestion);
    EXPECT_EQ(read_all(link), entry_for(tp.platform().program_file));
    // The next start does not ask again, though the shortcut is there now too.
    ASSERT_TRUE(QFile::remove(link));
    // The link is missing again, as it was for the second window, so only the key stored at that
    // question keeps this start quiet.
    MainWindow third(state);
    third.offer_desktop_shortcut();
    EXPECT_EQ(tp.dialogs.messages.size(), 1u);
}

// A settings file that cannot be written leaves the offer for the next start.
TEST(ShortcutOfferAgain, SettingsNotWritable) {
    TestPlatform tp;
    // Opening a folder for writing fails whatever rights the user running the test has.
    ASSERT_TRUE(QDir().mkdir(tp.path_of(QStringLiteral("boot.ini"))));  // a folder where the file should be
    AppState state(tp.platform());
    for (int start = 1; start <= 2; ++start) {
        MainWindow window(state);
        window.offer_desktop_shortcut();
        // This also proves that the shortcut was made although the key could not be stored. Left
        // in place, the link would suppress the second question.
        ASSERT_TRUE(QFile::remove(tp.shell.desktop + QStringLiteral("Varudo.desktop")));
    }
    EXPECT_EQ(tp.dialogs.texts(), (std::vector<QString>{kQuestion, kQuestion}));
}

// The desktop entry's start line: the program as one quoted argument, whatever its path holds.
TEST(ShortcutDesktopEntry, ProgramPathQuoted) {
    struct Case {
        const char* program;
        const char* exec;  // the Exec line as written
    };
    // Two escapes stack up: quoting puts a backslash before a quote, backtick, dollar or
    // backslash, then each backslash is doubled for the file. One backslash thus becomes two and
    // then four, and a quote ends up behind two. A percent sign is simply doubled.
    const Case cases[] = {
        {"/opt/varudo/varudo", "Exec=\"/opt/varudo/varudo\""},
        {"/home/u/扫描 工具/varudo", "Exec=\"/home/u/扫描 工具/varudo\""},
        {"/x/a\"b`c$d/v", "Exec=\"/x/a\\\\\"b\\\\`c\\\\$d/v\""},
        {"/x/back\\slash/v", "Exec=\"/x/back\\\\\\\\slash/v\""},
        {"/x/100%/v", "Exec=\"/x/100%%/v\""},
    };
    QTemporaryDir desktop;
    QtShell shell;
    for (const Case& c : cases) {
        const QString link = desktop.filePath(QStringLiteral("Varudo.desktop"));
        ASSERT_TRUE(shell.create_shortcut(link, QString::fromUtf8(c.program), QStringLiteral("Kelmora")));
        const QByteArray text = read_all(link);
        // The newlines on both sides demand a whole line, so extra text before or after the
        // command fails.
        EXPECT_TRUE(text.contains("\n" + QByteArray(c.exec) + "\n")) << c.program << "\n" << text.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(link).constData(), &st), 0);
        // The mask drops the file type but keeps the special bits, so the mode must be exactly
        // 0755, executable for all.
        EXPECT_EQ(st.st_mode & 07777, 0755u) << c.program;
    }
}

TEST(ShortcutDesktopEntry, ReplacedWholeAndFailsWhereItCannotBeWritten) {
    QTemporaryDir desktop;
    QtShell shell;
    const QString link = desktop.filePath(QStringLiteral("Varudo.desktop"));
    // The old content is longer than the new entry, so writing over it without truncating would
    // leave a tail of x for the comparison to catch.
    write_file(link, QByteArray(5000, 'x'));
    ASSERT_TRUE(shell.create_shortcut(link, QStringLiteral("/opt/varudo/varudo"), QStringLiteral("Kelmora")));
    EXPECT_EQ(read_all(link), entry_for(QStringLiteral("/opt/varudo/varudo")));
    // The folder "gone" does not exist, and the call must report failure.
    EXPECT_FALSE(shell.create_shortcut(desktop.filePath(QStringLiteral("gone/Varudo.desktop")),
                                       QStringLiteral("/opt/varudo/varudo"), QStringLiteral("Kelmora")));
}

}  // namespace
}  // namespace varudo::test
