// The debug log "ts.log": switched by the menu item 调试, lines only while it is checked.
#include <QAction>
#include <QDir>
#include <QFile>

#include "support/window_fixture.h"

namespace varudo::test {
namespace {

// Read through a handle of its own while the window may still hold the file open, so a line that
// was only buffered there would be missing here. A file that is missing or cannot be opened gives
// an empty array, the same as an empty log.
QByteArray log_bytes(const WindowFixture& f) {
    QFile file(f.tp.path_of(QStringLiteral("ts.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class DebugLog : public WindowTest {
protected:
    void SetUp() override {
        write_settings_file(QByteArray::fromHex("5BC9E8D6C35D0D0ABFECBDDDB7BDCABD3D300D0A"));  // offered already
        start();
    }
};

TEST_F(DebugLog, OffAtStartWritesNothingAndMakesNoFile) {
    EXPECT_FALSE(window->controls().debug_action->isChecked());
    window->write_debug_line(QStringLiteral("   操作按键 【 0 】"));
    EXPECT_FALSE(QFile::exists(tp.path_of("ts.log")));
    EXPECT_EQ(state->debug_log_file, nullptr);
}

TEST_F(DebugLog, LinesInGbkWithTheTimeOfWriting) {
    window->controls().debug_action->trigger();
    ASSERT_TRUE(window->controls().debug_action->isChecked());
    ASSERT_TRUE(QFile::exists(tp.path_of("ts.log")));
    window->write_debug_line(QStringLiteral("   操作按键 【 0 】"));
    // 61 seconds take 09:03:07 to 09:04:08, so seconds, minutes and the carry between them all
    // show in the second line.
    tp.clock.advance(61 * 1000);  // the time is read when each line is written
    window->write_debug_line(QStringLiteral("   获取到图像 宽度【 800 】  高度【 600 】"));
    const QByteArray log = log_bytes(*this);
    const QList<QByteArray> lines = log.split('\n');
    // Each line ends in CR LF, so splitting two lines at LF gives three parts: two that keep their
    // CR, and an empty one after the last LF.
    ASSERT_EQ(lines.size(), 3) << log.toStdString();
    // "操作按键 【 0 】" in GBK, then CR LF.
    EXPECT_EQ(lines[0],
              QByteArray("2024-01-05 09:03:07   ") + QByteArray::fromHex("B2D9D7F7B0B4BCFC20A1BE203020A1BF0D"));
    EXPECT_TRUE(lines[1].startsWith("2024-01-05 09:04:08   "));
    EXPECT_TRUE(lines[1].endsWith("\r"));
    EXPECT_TRUE(lines[2].isEmpty());
}

TEST_F(DebugLog, SwitchingOffStopsTheLinesAndSwitchingOnAgainAppends) {
    window->on_debug_item();
    window->write_debug_line(QStringLiteral("   one"));
    window->on_debug_item();  // off: the file stays open, nothing more is written
    EXPECT_FALSE(window->controls().debug_action->isChecked());
    ASSERT_NE(state->debug_log_file, nullptr);
    EXPECT_TRUE(state->debug_log_file->isOpen());
    window->write_debug_line(QStringLiteral("   two"));
    window->controls().debug_action->trigger();  // on again, by the menu
    EXPECT_TRUE(window->controls().debug_action->isChecked());
    window->write_debug_line(QStringLiteral("   three"));
    // Switching on opens the log anew even though switching off left it open, hence two openings
    // for two times on.
    EXPECT_EQ(state->debug_log_opens, 2);
    // The line "two" is absent, and the clock was not advanced, so both remaining lines carry the
    // same time.
    EXPECT_EQ(log_bytes(*this), QByteArray("2024-01-05 09:03:07   one\r\n2024-01-05 09:03:07   three\r\n"));
}

// The inner block closes the file, which puts its bytes on disk before the window opens it.
TEST_F(DebugLog, KeepsWhatEarlierRunsWrote) {
    {
        QFile file(tp.path_of("ts.log"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier\r\n");
    }
    window->on_debug_item();
    window->write_debug_line(QStringLiteral("   now"));
    EXPECT_EQ(log_bytes(*this), QByteArray("earlier\r\n2024-01-05 09:03:07   now\r\n"));
}

TEST_F(DebugLog, UnopenableLogStillChecksTheItemAndWritersGoOn) {
    // A folder of the log's name makes opening a file there fail on every platform, whatever the
    // user's rights. The line is then dropped and the item still switches both ways.
    ASSERT_TRUE(QDir(tp.folder()).mkdir(QStringLiteral("ts.log")));
    window->on_debug_item();
    EXPECT_TRUE(window->controls().debug_action->isChecked());
    window->write_debug_line(QStringLiteral("   lost"));
    window->on_debug_item();
    EXPECT_FALSE(window->controls().debug_action->isChecked());
}

}  // namespace
}  // namespace varudo::test
