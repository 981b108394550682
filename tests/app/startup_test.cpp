// Start-up in its order, the globals, and the end of the run.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include "picture/picture_object.h"
#include "platform/gbk.h"
#include "support/window_fixture.h"

namespace varudo::test {
namespace {

QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the controls showed at one moment of the start.
struct Seen {
    bool taken = false;
    QString resolution, folder, quality;
    int modes = -1, formats = -1, tolerance = -1;
    QByteArray fill;
};

TEST(Startup, ShortcutQuestionComesBeforeAnySettingShows) {
    WindowFixture f;
    // Settings stored, the shortcut never offered and not on the desktop: the start asks.
    f.write_settings_file(
        to_gbk(QStringLiteral("[设置]\r\n分辨率=300\r\n色差值=40\r\n保存目录=/srv/x\r\nJPG质量=4\r\n")));
    Seen seen;
    f.tp.dialogs.default_answer = false;
    f.tp.dialogs.on_message = [&](const ScriptedDialogs::Shown&) {
        MainWindow& w = *f.window;
        seen = {true,
                w.controls().resolution_edit->text(),
                w.controls().save_folder_edit->text(),
                w.controls().quality_value_label->text(),
                w.controls().colour_mode_box->count(),
                w.controls().format_box->count(),
                f.state->colour_tolerance,
                f.state->rotation_fill};
    };
    f.start();
    ASSERT_EQ(f.tp.dialogs.messages.size(), 1u);
    ASSERT_TRUE(seen.taken);
    EXPECT_EQ(f.tp.dialogs.messages[0].text, QStringLiteral("是否为 【Varudo】 创建桌面快捷方式？"));
    // At the question the window shows its design, none of the stored settings.
    EXPECT_EQ(seen.resolution, QStringLiteral("96"));
    EXPECT_EQ(seen.folder, QString());
    EXPECT_EQ(seen.quality, QStringLiteral("10"));
    EXPECT_EQ(seen.modes, 0);
    EXPECT_EQ(seen.formats, 0);
    EXPECT_EQ(seen.tolerance, 0);
    EXPECT_TRUE(seen.fill.isEmpty());
    // Afterwards the settings are in the controls.
    EXPECT_EQ(f.window->controls().resolution_edit->text(), QStringLiteral("300"));
    EXPECT_EQ(f.window->controls().save_folder_edit->text(), QStringLiteral("/srv/x"));
    EXPECT_EQ(f.window->controls().quality_value_label->text(), QStringLiteral("4"));
    EXPECT_EQ(f.state->colour_tolerance, 40);
}

TEST(Startup, CreatedHandlerRunsOnceWhileTheWindowIsShown) {
    WindowFixture f;
    f.state = std::make_unique<AppState>(f.tp.platform());
    f.window = std::make_unique<MainWindow>(*f.state);
    // Made but not shown: nothing of the start has run yet.
    EXPECT_EQ(f.window->controls().colour_mode_box->count(), 0);
    EXPECT_TRUE(f.state->rotation_fill.isEmpty());
    f.window->show();
    EXPECT_EQ(f.window->controls().colour_mode_box->count(), 3);
    EXPECT_EQ(f.window->frameGeometry().size(), QSize(1080, 690));
    // Hiding and showing again does not load the settings a second time.
    f.window->hide();
    f.window->show();
    EXPECT_EQ(f.window->controls().colour_mode_box->count(), 3);
    EXPECT_EQ(f.window->controls().format_box->count(), 3);
}

TEST(Startup, GlobalsAfterTheStart) {
    WindowFixture f;
    f.start();
    AppState& s = *f.state;
    EXPECT_EQ(s.rotation_fill, QByteArray(1, char(0xFF)));
    // What the editor keeps from one opening to the next: nothing yet.
    EditorMemory& editor = f.window->editor_memory();
    ASSERT_NE(editor.crop_picture, nullptr);
    EXPECT_EQ(editor.crop_picture->handle(), 0);
    EXPECT_EQ(editor.part_records.count(), 0);
    EXPECT_TRUE(editor.part_records.main_picture().isNull());
    EXPECT_FALSE(editor.manual_crop_mode);
    EXPECT_EQ(editor.rotation_shown_angle, 0.0f);
    // Every scan flag at rest, nothing scanned, printed or listed.
    const ScanJob& j = f.window->scan_session().job;
    for (bool flag : {j.batch_mode, j.acquisition_pending, j.continuous_id_scan, j.id_copy_first_side, j.copy_pending,
                      j.store_next_page, j.id_copy_second_side})
        EXPECT_FALSE(flag);
    EXPECT_TRUE(f.window->scan_session().stored_page.isNull());
    EXPECT_EQ(f.window->controls().device_box->count(), 0);
    EXPECT_EQ(f.window->controls().device_box->currentText(), QString());
    EXPECT_EQ(f.tp.scanner.refreshes, 0);
    EXPECT_EQ(f.tp.scanner.acquisitions, 0);
    EXPECT_TRUE(f.tp.printer.jobs.empty());
    EXPECT_FALSE(f.window->controls().debug_action->isChecked());
    EXPECT_FALSE(QFile::exists(f.tp.path_of("ts.log")));
}

TEST(Startup, ReleaseGlobalsFreesEverything) {
    test::TestPlatform tp;
    AppState s(tp.platform());
    s.rotation_fill = QByteArray(1, char(0xFF));
    release_globals(s);
    EXPECT_TRUE(s.rotation_fill.isEmpty());
}

// Closing by the menu item or by the frame: the window goes, the message loop returns 0,
// nothing is asked and the settings file is left as it was.
class Closing : public ::testing::TestWithParam<const char*> {};

TEST_P(Closing, EndsTheRunWithoutWritingSettings) {
    WindowFixture f;
    f.write_settings_file(to_gbk(QStringLiteral("[设置]\r\n快捷方式=0\r\n分辨率=300\r\nJPG质量=6\r\n")));
    const QByteArray before = file_bytes(f.tp.path_of("boot.ini"));
    f.start();
    // As the program runs it: the message loop ends when the window closes, then it is deleted.
    QPointer<MainWindow> window = f.window.release();
    const bool by_menu = QByteArray(GetParam()) == "menu";
    QTimer::singleShot(0, window, [&] {
        if (by_menu) {
            window->controls().close_action->trigger();
        } else {
            window->close();  // what the frame's close button does
        }
    });
    const int code = QApplication::exec();
    EXPECT_FALSE(window->isVisible());
    delete window.data();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(f.tp.dialogs.messages.empty());
    EXPECT_EQ(file_bytes(f.tp.path_of("boot.ini")), before);
}

INSTANTIATE_TEST_SUITE_P(ByMenuAndFrame, Closing, ::testing::Values("menu", "frame"));

}  // namespace
}  // namespace varudo::test
