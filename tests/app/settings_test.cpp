// The settings file "boot.ini": every key into its control at start, every control's key
// written when the user changes it, files of other programs and broken files.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <functional>
#include <limits>

#include "app/colour_picker.h"
#include "platform/gbk.h"
#include "platform/settings_file.h"
#include "support/dialog_user.h"
#include "support/window_fixture.h"

namespace varudo::test {
namespace {

using Keys = std::vector<std::pair<QString, QString>>;

// A settings file as the program writes it: GBK, CR LF, one section. The shortcut was
// offered already, so the start asks nothing.
QByteArray ini(const Keys& keys, bool offered = true) {
    // Keys and values are joined as given, with no trimming or escaping, so a case can put blanks
    // around the '='. The pair {"扫描叠加 ", " 1"} becomes the line "扫描叠加 = 1". The keys follow the
    // section line in the order of the list, and an empty list leaves a file with just the section
    // and the shortcut entry.
    QString text = QStringLiteral("[设置]\r\n");
    if (offered) text += QStringLiteral("快捷方式=0\r\n");
    for (const auto& [key, value] : keys) text += key + QLatin1Char('=') + value + QStringLiteral("\r\n");
    return to_gbk(text);
}

// A file that can't be opened gives an empty array, the same as an empty file. A comparison of two
// results therefore proves "unchanged" only where the test has put content into the file first.
QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Passed as the fallback when a key is read back, so that an absent key can be told from one
// stored with an empty value. The tolerance box test relies on this, as it expects an empty text
// to stay stored.
const QString kMissing = QStringLiteral("<missing>");

// Reads the file on disk at each call, not the window or the state, so a match proves that the
// value was really written.
QString stored(const WindowFixture& f, const QString& key) {
    return read_setting_file(f.tp.path_of(QStringLiteral("boot.ini")), key, kMissing);
}

// ---- Reading at start ----

TEST(Settings, FirstStartWithoutFileShowsTheDefaults) {
    // The file has to be in place before start(), since the window takes its values from it there.
    // This one holds only the shortcut entry, so each key looked up for a control is absent and
    // the fallback values show.
    WindowFixture f;
    f.write_settings_file(ini({}));
    f.start();
    MainWindow& w = *f.window;
    EXPECT_EQ(w.controls().resolution_edit->text(), QString());  // the design's "96" never shows
    EXPECT_TRUE(w.controls().resolution_edit->isEnabled());
    EXPECT_EQ(f.state->colour_tolerance, 0);
    ASSERT_EQ(w.controls().colour_mode_box->count(), 3);
    EXPECT_EQ(w.controls().colour_mode_box->currentText(), QStringLiteral("彩色"));
    ASSERT_EQ(w.controls().format_box->count(), 3);
    EXPECT_EQ(w.controls().format_box->currentText(), QStringLiteral("JPG"));
    // The default save folder lies inside the program's own folder, and the start creates it, as
    // the isDir check below confirms.
    const QString folder = f.tp.path_of(QStringLiteral("扫描图片"));
    EXPECT_EQ(w.controls().save_folder_edit->text(), folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(w.controls().overlay_check->isChecked());
    // The colour picker follows the overlay box: with the box off it is disabled but still holds a
    // colour, 0.
    EXPECT_FALSE(w.controls().transparent_colour_picker->isEnabled());
    EXPECT_EQ(w.controls().transparent_colour_picker->colour(), 0);
    EXPECT_EQ(w.controls().quality_value_label->text(), QStringLiteral("10"));
    EXPECT_EQ(w.controls().quality_slider->value(), 10);
    EXPECT_TRUE(w.controls().quality_slider->isEnabled());
    EXPECT_EQ(w.controls().background_edit->text(), QString());
    // The default folder is shown, not stored; the device box is not filled at start.
    EXPECT_EQ(stored(f, QStringLiteral("保存目录")), kMissing);
    // An empty box together with no refresh shows that the start doesn't query the scanner for
    // devices.
    EXPECT_EQ(w.controls().device_box->count(), 0);
    EXPECT_EQ(f.tp.scanner.refreshes, 0);
}

// The settings file stores the row of a list, not the value the row carries. For the colour modes
// the two run in opposite directions: row 0 carries 2 and row 2 carries 0, so "色彩模式=2" selects 黑白,
// whose value is 0. For the formats row and value are equal. Reordering the rows would change the
// meaning of files already stored.
TEST(Settings, ItemsOfTheListsCarryTheirValues) {
    WindowFixture f;
    f.write_settings_file(ini({}));
    f.start();
    // Listed in row order, since the loop below uses the row as the index into both tables.
    const std::vector<std::pair<QString, int>> modes = {
        {QStringLiteral("彩色"), 2}, {QStringLiteral("灰度"), 1}, {QStringLiteral("黑白"), 0}};
    const std::vector<std::pair<QString, int>> formats = {
        {QStringLiteral("JPG"), 0}, {QStringLiteral("BMP"), 1}, {QStringLiteral("PNG"), 2}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.window->controls().colour_mode_box->itemText(i), modes[size_t(i)].first);
        EXPECT_EQ(f.window->controls().colour_mode_box->itemData(i).toInt(), modes[size_t(i)].second);
        EXPECT_EQ(f.window->controls().format_box->itemText(i), formats[size_t(i)].first);
        EXPECT_EQ(f.window->controls().format_box->itemData(i).toInt(), formats[size_t(i)].second);
    }
}

struct StoredCase {
    // Goes into the trace of the loop, so a failure inside a shared lambda still names its case.
    const char* what;
    // Must hold at least one pair, because the test looks at the first key to decide whether to
    // add a resolution.
    Keys keys;
    // Runs after the start and gets the fixture as const, so it checks the result of loading
    // without replacing the fixture's members.
    std::function<void(const WindowFixture&)> expect;
};

// Each key as stored, good and broken; every file also holds a good resolution, which must
// survive whatever the broken key does.
const std::vector<StoredCase>& stored_cases() {
    // The numeric cases pin down how text becomes a number. The mode 4294967297 is 2^32 + 1, so
    // cutting it to 32 bits would give 1 and select grey; the expected row is -1, no selection.
    // Garbage text counts as 0 and selects the first row, while a number outside 0 to 2 selects
    // none. A colour is read as a real and loses its fraction, 255.9 giving 255, and 1e300 ends at
    // the upper limit 0xFFFFFF.
    static const std::vector<StoredCase> cases = {
        {"resolution",
         {{"分辨率", "300"}},
         [](const WindowFixture& f) { EXPECT_EQ(f.window->controls().resolution_edit->text(), "300"); }},
        {"tolerance", {{"色差值", "25"}}, [](const WindowFixture& f) { EXPECT_EQ(f.state->colour_tolerance, 25); }},
        {"tolerance with trailing text",
         {{"色差值", "12abc"}},
         [](const WindowFixture& f) { EXPECT_EQ(f.state->colour_tolerance, 12); }},
        {"tolerance not a number",
         {{"色差值", "abc"}},
         [](const WindowFixture& f) { EXPECT_EQ(f.state->colour_tolerance, 0); }},
        {"tolerance huge",
         {{"色差值", "99999999999999999999"}},
         [](const WindowFixture& f) { EXPECT_EQ(f.state->colour_tolerance, std::numeric_limits<int>::max()); }},
        {"grey mode",
         {{"色彩模式", "1"}},
         [](const WindowFixture& f) {
             // The stored 1 is the row of the list, counted from 0: 彩色, 灰度, 黑白.
             EXPECT_EQ(f.window->controls().colour_mode_box->currentText(), "灰度");
             // Loading does not run the mode's handler: the box keeps the stored resolution.
             EXPECT_TRUE(f.window->controls().resolution_edit->isEnabled());
         }},
        {"black and white mode",
         {{"色彩模式", "2"}},
         [](const WindowFixture& f) { EXPECT_EQ(f.window->controls().colour_mode_box->currentText(), "黑白"); }},
        {"mode out of range",
         {{"色彩模式", "3"}},
         [](const WindowFixture& f) { EXPECT_EQ(f.window->controls().colour_mode_box->currentIndex(), -1); }},
        {"mode negative",
         {{"色彩模式", "-1"}},
         [](const WindowFixture& f) { EXPECT_EQ(f.window->controls().colour_mode_box->currentIndex(), -1); }},
        {"mode huge",
         {{"色彩模式", "4294967297"}},
         [](const WindowFixture& f) { EXPECT_EQ(f.window->controls().colour_mode_box->currentIndex(), -1); }},
        {"mode garbage",
         {{"色彩模式", "彩色"}},
         [](const WindowFixture& f) { EXPECT_EQ(f.window->controls().colour_mode_box->currentIndex(), 0); }},
        {"png format",
         {{"图片格式", "2"}},
         [](const WindowFixture& f) {
             // Row 2 is PNG, and loading it leaves the quality slider enabled. Choosing BMP by
             // hand does disable it, as the change cases show.
             EXPECT_EQ(f.window->controls().format_box->currentText(), "PNG");
             EXPECT_TRUE(f.window->controls().quality_slider->isEnabled());
         }},
        {"format out of range",
         {{"图片格式", "7"}},
         [](const WindowFixture& f) { EXPECT_EQ(f.window->controls().format_box->currentIndex(), -1); }},
        {"save folder",
         {{"保存目录", "/srv/扫描 图片"}},
         [](const WindowFixture& f) {
             // The blank inside the path must survive; only blanks at the ends of a value are
             // dropped, as the case with tabs shows.
             EXPECT_EQ(f.window->controls().save_folder_edit->text(), "/srv/扫描 图片");
             // A stored folder is neither tested nor created, nor is the default made.
             EXPECT_FALSE(QFileInfo::exists(f.tp.path_of("扫描图片")));
         }},
        {"overlay on",
         {{"扫描叠加", "1"}},
         [](const WindowFixture& f) {
             // Unlike the colour mode, a loaded overlay setting does carry over to the control
             // that depends on it: the picker is enabled without a click. Only the exact value 1
             // counts as on, so "11" and "yes" leave the box off.
             EXPECT_TRUE(f.window->controls().overlay_check->isChecked());
             EXPECT_TRUE(f.window->controls().transparent_colour_picker->isEnabled());
         }},
        {"overlay 0",
         {{"扫描叠加", "0"}},
         [](const WindowFixture& f) {
             // A stored 0 must give the same picture as an absent key, with the picker disabled
             // too.
             EXPECT_FALSE(f.window->controls().overlay_check->isChecked());
             EXPECT_FALSE(f.window->controls().transparent_colour_picker->isEnabled());
         }},
        {"overlay word",
         {{"扫描叠加", "yes"}},
         [](const WindowFixture& f) { EXPECT_FALSE(f.window->controls().overlay_check->isChecked()); }},
        {"overlay 11",
         {{"扫描叠加", "11"}},
         [](const WindowFixture& f) { EXPECT_FALSE(f.window->controls().overlay_check->isChecked()); }},
        // Edited by hand: blanks and tabs around the '=' are no part of the key or the value.
        {"overlay on with blanks around",
         {{"扫描叠加 ", " 1"}},
         [](const WindowFixture& f) { EXPECT_TRUE(f.window->controls().overlay_check->isChecked()); }},
        {"save folder with tabs around",
         {{"\t保存目录", "\t/srv/扫描 图片 "}},
         [](const WindowFixture& f) { EXPECT_EQ(f.window->controls().save_folder_edit->text(), "/srv/扫描 图片"); }},
        {"white",
         {{"白色透明", "16777215"}},
         [](const WindowFixture& f) { EXPECT_EQ(f.window->controls().transparent_colour_picker->colour(), 0xFFFFFF); }},
        {"colour as real",
         {{"白色透明", "255.9"}},
         [](const WindowFixture& f) { EXPECT_EQ(f.window->controls().transparent_colour_picker->colour(), 255); }},
        {"colour garbage",
         {{"白色透明", "red"}},
         [](const WindowFixture& f) { EXPECT_EQ(f.window->controls().transparent_colour_picker->colour(), 0); }},
        {"colour huge",
         {{"白色透明", "1e300"}},
         [](const WindowFixture& f) { EXPECT_EQ(f.window->controls().transparent_colour_picker->colour(), 0xFFFFFF); }},
        {"quality 7",
         {{"JPG质量", "7"}},
         [](const WindowFixture& f) {
             // Label and slider are separate controls showing one value, so each quality case
             // checks both; a limit applied to just one of them would make them disagree.
             EXPECT_EQ(f.window->controls().quality_value_label->text(), "7");
             EXPECT_EQ(f.window->controls().quality_slider->value(), 7);
         }},
        {"quality above range",
         {{"JPG质量", "15"}},
         [](const WindowFixture& f) {
             // Values above the range are pulled to its upper end, so 15 becomes 10.
             EXPECT_EQ(f.window->controls().quality_value_label->text(), "10");
             EXPECT_EQ(f.window->controls().quality_slider->value(), 10);
         }},
        {"quality zero",
         {{"JPG质量", "0"}},
         [](const WindowFixture& f) {
             // Zero is a readable number and is raised to the lower end, 1. It is not treated like
             // a missing key, which would give 10.
             EXPECT_EQ(f.window->controls().quality_value_label->text(), "1");
             EXPECT_EQ(f.window->controls().quality_slider->value(), 1);
         }},
        {"quality negative",
         {{"JPG质量", "-4"}},
         [](const WindowFixture& f) {
             // A negative number is also raised to 1, so the sign has to be read along with the
             // digits.
             EXPECT_EQ(f.window->controls().quality_value_label->text(), "1");
             EXPECT_EQ(f.window->controls().quality_slider->value(), 1);
         }},
        {"quality huge",
         {{"JPG质量", "123456789012345"}},
         [](const WindowFixture& f) {
             // The number must stay large when it doesn't fit an int. Cut to 32 bits,
             // 123456789012345 would become -2045911175, and the limits would then turn it into 1
             // instead of 10.
             EXPECT_EQ(f.window->controls().quality_value_label->text(), "10");
             EXPECT_EQ(f.window->controls().quality_slider->value(), 10);
         }},
        {"quality not a number",
         {{"JPG质量", "high"}},
         [](const WindowFixture& f) {
             // Text without a number gives the default 10. Reading it as 0, as the tolerance does,
             // would end at 1 after the limits are applied.
             EXPECT_EQ(f.window->controls().quality_value_label->text(), "10");
             EXPECT_EQ(f.window->controls().quality_slider->value(), 10);
         }},
        {"quality empty",
         {{"JPG质量", ""}},
         [](const WindowFixture& f) {
             // A key that is present but has no value counts as unreadable and gives the default
             // 10, not the lower end.
             EXPECT_EQ(f.window->controls().quality_value_label->text(), "10");
             EXPECT_EQ(f.window->controls().quality_slider->value(), 10);
         }},
        {"device name is not read at start",
         {{"默认机器", "scanner A"}},
         [](const WindowFixture& f) { EXPECT_EQ(f.window->controls().device_box->count(), 0); }},
    };
    return cases;
}

TEST(Settings, EachStoredKeyReachesItsControl) {
    for (const StoredCase& c : stored_cases()) {
        SCOPED_TRACE(c.what);
        // A new fixture for each case gives it its own file, state and window, so no value from
        // the previous case can make this one pass.
        WindowFixture f;
        // Copied because the table is shared and const, while the next step may add a key to the
        // list.
        Keys keys = c.keys;
        // The resolution goes in front of the key under test, so the reader has to get both right
        // in one file. The resolution case itself is left out, as it would otherwise hold the same
        // key twice.
        if (keys[0].first != QStringLiteral("分辨率")) keys.insert(keys.begin(), {QStringLiteral("分辨率"), "300"});
        f.write_settings_file(ini(keys));
        // Taken before the start, since that is when an unwanted write would happen.
        const QByteArray before = file_bytes(f.tp.path_of("boot.ini"));
        f.start();
        c.expect(f);
        EXPECT_EQ(f.window->controls().resolution_edit->text(), QStringLiteral("300"));
        // Loading writes nothing back.
        EXPECT_EQ(file_bytes(f.tp.path_of("boot.ini")), before);
    }
}

TEST(Settings, FileOfAnotherProgramInGbkWithCrLf) {
    WindowFixture f;
    // Written byte for byte as another program leaves it: GBK, CR LF, a comment, another
    // section and blanks around the keys.
    const QByteArray bytes = QByteArray::fromHex(
        "3B2073657474696E67730D0A"                      // "; settings"
        "5B6F746865725D0D0A6162633D310D0A"              // "[other]" "abc=1"
        "5BC9E8D6C35D0D0A"                              // "[设置]"
        "BFECBDDDB7BDCABD3D300D0A"                      // "快捷方式=0"
        "B1A3B4E6C4BFC2BC3D443A5CC9A8C3E8CDBCC6AC0D0A"  // "保存目录=D:\扫描图片"
        "B7D6B1E6C2CA3D3230300D0A"                      // "分辨率=200"
        "C9ABB2CAC4A3CABD3D320D0A"                      // "色彩模式=2"
        "4A5047D6CAC1BF3D350D0A"                        // "JPG质量=5"
        "C9A8C3E8B5FEBCD33D310D0A")                     // "扫描叠加=1"
        ;
    // The bytes go in as they are and not through ini(), so the test doesn't depend on the
    // helper's own encoding or layout. The wanted section is the second one here, behind a comment
    // and a foreign section.
    f.write_settings_file(bytes);
    f.start();
    EXPECT_EQ(f.window->controls().save_folder_edit->text(), QStringLiteral("D:\\扫描图片"));
    EXPECT_EQ(f.window->controls().resolution_edit->text(), QStringLiteral("200"));
    EXPECT_EQ(f.window->controls().colour_mode_box->currentText(), QStringLiteral("黑白"));
    EXPECT_EQ(f.window->controls().quality_value_label->text(), QStringLiteral("5"));
    EXPECT_EQ(f.window->controls().quality_slider->value(), 5);
    EXPECT_TRUE(f.window->controls().overlay_check->isChecked());
    // The whole file is compared, so the comment and the foreign section are covered along with
    // the program's own keys.
    EXPECT_EQ(file_bytes(f.tp.path_of("boot.ini")), bytes);

    // A change rewrites only its own key; the rest stays as the other program wrote it.
    f.window->controls().quality_slider->setValue(8);
    // Read straight after the slider moved, without running an event loop, so the write must
    // happen within the change signal itself.
    const QByteArray after = file_bytes(f.tp.path_of("boot.ini"));
    // Differs from the line in the original bytes only in the digit: 38 is "8" where 35 was "5".
    EXPECT_TRUE(after.contains(QByteArray::fromHex("4A5047D6CAC1BF3D380D0A")));  // "JPG质量=8"
    EXPECT_TRUE(after.contains(QByteArray::fromHex("B1A3B4E6C4BFC2BC3D443A5CC9A8C3E8CDBCC6AC0D0A")));
    EXPECT_TRUE(after.contains(QByteArray::fromHex("5B6F746865725D0D0A6162633D310D0A")));
    // The old line must be gone. Without this check, a second quality line added beside the first
    // would pass too.
    EXPECT_FALSE(after.contains(QByteArray::fromHex("4A5047D6CAC1BF3D350D0A")));
}

TEST(Settings, BrokenFilesGiveDefaultsForTheBrokenKeysOnly) {
    // Arrays with a zero byte inside need their length given, 10, 7 and 13 here, because the
    // constructor would otherwise stop at the first zero. The broken bytes stand before and after
    // a good section, or as the values of known keys, while the resolution is intact in each file.
    // The last file ends right after "300", so a final line without a line end must still be read.
    const std::vector<std::pair<const char*, QByteArray>> files = {
        {"not text", QByteArray("\xFF\xFE\x00\x81\x20\x7F\x80\xFF\r\n", 10) + ini({{"分辨率", "300"}}) +
                         QByteArray("\x81\xFF\x00\x00\xFE\r\n", 7)},
        {"garbage values", ini({{"分辨率", "300"}}) + QByteArray("\xC9\xAB\xB2\xCA\xC4\xA3\xCA\xBD=\x81\xFF\xFE\r\n") +
                               QByteArray("JPG\xD6\xCA\xC1\xBF=\x00\x01\x02\r\n", 13) +
                               QByteArray("=\r\n==\r\n[\r\n]\r\n")},
        {"lone LF and no final line end", to_gbk(QStringLiteral("[设置]\n快捷方式=0\n分辨率=300"))},
    };
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        WindowFixture f;
        f.write_settings_file(bytes);
        f.start();
        EXPECT_EQ(f.window->controls().resolution_edit->text(), QStringLiteral("300"));
        // Both the mode and the quality must fall back here, whether their keys are absent or hold
        // bytes that give no number.
        EXPECT_EQ(f.window->controls().colour_mode_box->currentIndex(), 0);
        EXPECT_EQ(f.window->controls().quality_slider->value(), 10);
        EXPECT_EQ(f.window->controls().quality_value_label->text(), QStringLiteral("10"));
        EXPECT_EQ(f.window->controls().save_folder_edit->text(), f.tp.path_of(QStringLiteral("扫描图片")));
    }
}

TEST(Settings, SettingsFileThatIsAFolderStartsWithDefaults) {
    WindowFixture f;
    // A folder under the file's name makes opening it fail for reading and for writing, which
    // tests both directions with one obstacle.
    ASSERT_TRUE(QDir(f.tp.folder()).mkdir(QStringLiteral("boot.ini")));
    f.start();
    EXPECT_EQ(f.window->controls().resolution_edit->text(), QString());
    EXPECT_EQ(f.window->controls().colour_mode_box->currentIndex(), 0);
    f.window->controls().resolution_edit->setText(QStringLiteral("150"));  // the write fails unnoticed
    // The control keeps what was typed although nothing could be stored, so the value still holds
    // for the running program.
    EXPECT_EQ(f.window->controls().resolution_edit->text(), QStringLiteral("150"));
    // The failed write must not remove or replace the folder that stands in its way.
    EXPECT_TRUE(QFileInfo(f.tp.path_of("boot.ini")).isDir());
}

TEST(Settings, MissingProgramFolderLeavesTheProgramWorking) {
    WindowFixture f;
    // Removed before the start, so neither the settings file nor the default save folder can be
    // created below it.
    ASSERT_TRUE(f.tp.dir.remove());
    // The answer for the folder browser is queued now and used up when the button is clicked
    // further down.
    f.tp.dialogs.folders.push_back(QStringLiteral("/srv/pictures"));
    f.start();
    // The default folder is shown though it could not be made.
    EXPECT_EQ(f.window->controls().save_folder_edit->text(), f.tp.path_of(QStringLiteral("扫描图片")));
    f.window->controls().resolution_edit->setText(QStringLiteral("600"));
    // Choosing grey sets the resolution to "0", which is why the check below expects "0" and not
    // the "600" typed just before.
    f.window->controls().colour_mode_box->setCurrentIndex(1);
    f.window->controls().quality_slider->setValue(3);
    f.window->controls().overlay_check->click();
    f.window->controls().choose_save_folder_button->click();
    f.window->on_debug_item();
    f.window->write_debug_line(QStringLiteral("   line"));
    EXPECT_EQ(f.window->controls().resolution_edit->text(), QStringLiteral("0"));
    EXPECT_EQ(f.window->controls().quality_value_label->text(), QStringLiteral("3"));
    EXPECT_TRUE(f.window->controls().transparent_colour_picker->isEnabled());
    EXPECT_EQ(f.window->controls().save_folder_edit->text(), QStringLiteral("/srv/pictures"));
    EXPECT_TRUE(f.window->controls().debug_action->isChecked());
    // Several writes were attempted by now, and none of them may bring the removed program folder
    // back.
    EXPECT_FALSE(QFileInfo::exists(f.tp.folder()));
}

// ---- Writing when the user changes a control ----

struct ChangeCase {
    const char* what;
    // Gets the fixture as non-const, because some cases queue an answer for a dialog before they
    // click the button that opens it.
    std::function<void(WindowFixture&)> change;
    std::vector<std::pair<QString, QString>> written;  // key, value; kMissing: not written
    // May be null where the stored keys say enough; the test checks for that before calling it.
    std::function<void(const WindowFixture&)> expect;
};

// The cases start from a file without settings, so a key found afterwards comes from the change.
// The transparent colour shows the byte order of a stored colour: red 0x56 is the lowest byte,
// then green 0x34, then blue 0x12, which makes 0x123456, written in decimal as 1193046.
const std::vector<ChangeCase>& change_cases() {
    static const std::vector<ChangeCase> cases = {
        {"typing a resolution",
         [](WindowFixture& f) {
             // The text arrives in two pieces, as with typing. The key may be written at each
             // piece, but it must end up with the full text "300".
             f.window->controls().resolution_edit->setFocus();
             f.window->controls().resolution_edit->insert(QStringLiteral("3"));
             f.window->controls().resolution_edit->insert(QStringLiteral("00"));
         },
         {{"分辨率", "300"}},
         nullptr},
        {"grey",
         [](WindowFixture& f) { f.window->controls().colour_mode_box->setCurrentIndex(1); },
         {{"色彩模式", "1"}, {"分辨率", "0"}},
         [](const WindowFixture& f) {
             // One change of the mode writes two keys: its own, and the resolution, because the
             // handler sets that field to "0". Loading the same mode from the file leaves the
             // resolution alone.
             EXPECT_EQ(f.window->controls().resolution_edit->text(), "0");
             EXPECT_FALSE(f.window->controls().resolution_edit->isEnabled());
         }},
        {"black and white",
         [](WindowFixture& f) { f.window->controls().colour_mode_box->setCurrentIndex(2); },
         {{"色彩模式", "2"}, {"分辨率", "0"}},
         [](const WindowFixture& f) {
             EXPECT_EQ(f.window->controls().resolution_edit->text(), "0");
             EXPECT_FALSE(f.window->controls().resolution_edit->isEnabled());
         }},
        {"grey then colour",
         [](WindowFixture& f) {
             f.window->controls().colour_mode_box->setCurrentIndex(1);
             f.window->controls().colour_mode_box->setCurrentIndex(0);
         },
         {{"色彩模式", "0"}, {"分辨率", "0"}},
         [](const WindowFixture& f) {
             // Going back to colour enables the field again but doesn't refill it; the "0" from
             // the grey mode stays, in the field and in the file.
             EXPECT_EQ(f.window->controls().resolution_edit->text(), "0");
             EXPECT_TRUE(f.window->controls().resolution_edit->isEnabled());
         }},
        {"bmp",
         [](WindowFixture& f) { f.window->controls().format_box->setCurrentIndex(1); },
         {{"图片格式", "1"}},
         [](const WindowFixture& f) { EXPECT_FALSE(f.window->controls().quality_slider->isEnabled()); }},
        {"png then jpg",
         [](WindowFixture& f) {
             // The box starts on row 0, so it has to leave that row first. Setting row 0 at once
             // would be no change, and no signal would follow to write the key.
             f.window->controls().format_box->setCurrentIndex(2);
             f.window->controls().format_box->setCurrentIndex(0);
         },
         {{"图片格式", "0"}},
         [](const WindowFixture& f) { EXPECT_TRUE(f.window->controls().quality_slider->isEnabled()); }},
        {"quality",
         [](WindowFixture& f) { f.window->controls().quality_slider->setValue(7); },
         {{"JPG质量", "7"}},
         [](const WindowFixture& f) { EXPECT_EQ(f.window->controls().quality_value_label->text(), "7"); }},
        {"overlay on",
         [](WindowFixture& f) { f.window->controls().overlay_check->click(); },
         {{"扫描叠加", "1"}},
         [](const WindowFixture& f) { EXPECT_TRUE(f.window->controls().transparent_colour_picker->isEnabled()); }},
        {"overlay on and off",
         [](WindowFixture& f) {
             // Each click toggles the box, so the second write must replace the 1 of the first
             // with 0.
             f.window->controls().overlay_check->click();
             f.window->controls().overlay_check->click();
         },
         {{"扫描叠加", "0"}},
         [](const WindowFixture& f) { EXPECT_FALSE(f.window->controls().transparent_colour_picker->isEnabled()); }},
        {"transparent colour",
         [](WindowFixture& f) { f.window->controls().transparent_colour_picker->choose(colour_rgb(0x56, 0x34, 0x12)); },
         {{"白色透明", "1193046"}},
         nullptr},
        {"save folder chosen",
         [](WindowFixture& f) {
             f.tp.dialogs.folders.push_back(QStringLiteral("/srv/扫描"));
             f.window->controls().choose_save_folder_button->click();
         },
         {{"保存目录", "/srv/扫描"}},
         [](const WindowFixture& f) {
             EXPECT_EQ(f.window->controls().save_folder_edit->text(), "/srv/扫描");
             // The log also proves that the browser was opened once, with this title, and that no
             // other dialog came up.
             EXPECT_EQ(f.tp.dialogs.log, std::vector<QString>({"folder:选择保存目录"}));
         }},
        {"folder browser cancelled",
         [](WindowFixture& f) {
             // An empty string is how the scripted browser reports a cancel. It must not reach the
             // field or the file as a path.
             f.tp.dialogs.folders.push_back(QString());
             f.window->controls().choose_save_folder_button->click();
         },
         {{"保存目录", kMissing}},
         [](const WindowFixture& f) {
             EXPECT_EQ(f.window->controls().save_folder_edit->text(), f.tp.path_of("扫描图片"));
         }},
        {"save folder typed",
         [](WindowFixture& f) { f.window->controls().save_folder_edit->setText(QStringLiteral("/tmp/typed")); },
         {{"保存目录", kMissing}},
         nullptr},
        {"background chosen",
         [](WindowFixture& f) {
             f.tp.dialogs.files.push_back(QStringLiteral("/srv/背景.png"));
             f.window->controls().choose_background_button->click();
         },
         {},
         [](const WindowFixture& f) {
             // The background is shown but not stored: the list of written keys is empty, so the
             // test compares the whole file with its state before the change.
             EXPECT_EQ(f.window->controls().background_edit->text(), "/srv/背景.png");
             EXPECT_EQ(f.tp.dialogs.log,
                       std::vector<QString>({"file:图片文件(*.bmp;*.jpg;*.png;*.gif)|*.bmp;*.jpg;*.png;*.gif;*.jpge"}));
         }},
        {"background cancelled then cleared",
         [](WindowFixture& f) {
             f.tp.dialogs.files.push_back(QStringLiteral("/srv/a.bmp"));
             f.window->controls().choose_background_button->click();
             f.tp.dialogs.files.push_back(QString());
             f.window->controls().choose_background_button->click();
             // Checked here, inside the change, because the clear button on the next step wipes
             // the text that the cancelled dialog had to preserve.
             EXPECT_EQ(f.window->controls().background_edit->text(), "/srv/a.bmp");
             f.window->controls().clear_background_button->click();
         },
         {},
         [](const WindowFixture& f) { EXPECT_EQ(f.window->controls().background_edit->text(), QString()); }},
    };
    return cases;
}

TEST(Settings, EachControlWritesItsKeyWhenChanged) {
    for (const ChangeCase& c : change_cases()) {
        SCOPED_TRACE(c.what);
        WindowFixture f;
        f.write_settings_file(ini({}));
        f.start();
        // Taken after the start, so that the comparison covers only what the change itself wrote.
        const QByteArray before = file_bytes(f.tp.path_of("boot.ini"));
        c.change(f);
        for (const auto& [key, value] : c.written) EXPECT_EQ(stored(f, key), value) << key.toStdString();
        // Cases that expect no write are held to a stricter rule: the file must stay the same byte
        // for byte, so a write to some other key would show as well. Cases that do write are
        // checked only for the keys they list.
        if (c.written.empty() || (c.written.size() == 1 && c.written[0].second == kMissing)) {
            EXPECT_EQ(file_bytes(f.tp.path_of("boot.ini")), before);
        }
        if (c.expect) c.expect(f);
    }
}

TEST(Settings, ValuesAreStoredAsGbkText) {
    WindowFixture f;
    f.write_settings_file(ini({}));
    f.tp.dialogs.folders.push_back(QStringLiteral("/srv/扫描图片"));
    f.start();
    f.window->controls().choose_save_folder_button->click();
    // Compares raw bytes, because stored() goes through the program's own reader, and a wrong
    // encoding used the same way for reading and writing would go unnoticed there. The bytes are
    // "保存目录=/srv/扫描图片" in GBK with CR LF.
    EXPECT_TRUE(file_bytes(f.tp.path_of("boot.ini"))
                    .contains(QByteArray::fromHex("B1A3B4E6C4BFC2BC3D2F7372762FC9A8C3E8CDBCC6AC0D0A")));
}

TEST(Settings, TypedSaveFolderIsUsedButAfterARestartTheStoredOneIsBack) {
    WindowFixture f;
    f.write_settings_file(ini({{"保存目录", "/srv/stored"}}));
    f.start();
    f.window->controls().save_folder_edit->setText(QStringLiteral("/tmp/typed"));
    EXPECT_EQ(f.window->controls().save_folder_edit->text(), QStringLiteral("/tmp/typed"));
    // The old window must be gone before the new one is built. The assignment alone would
    // construct the new window first, and for a moment two windows would share the one state.
    f.window.reset();
    // Only the window is new and the state is kept, so the stored folder can come back through the
    // file, while the typed path lived in the old window's field.
    f.window = std::make_unique<MainWindow>(*f.state);
    f.window->show();
    EXPECT_EQ(f.window->controls().save_folder_edit->text(), QStringLiteral("/srv/stored"));
    EXPECT_EQ(f.window->controls().background_edit->text(), QString());
}

TEST(Settings, ChosenFolderWithBlanksAtItsEndsIsBackAsChosenAfterARestart) {
    for (const QString folder : {QStringLiteral("/tmp/scans "), QStringLiteral(" /tmp/scans"),
                                 QStringLiteral("\t/tmp/扫描\t"), QStringLiteral("\"/tmp/scans\"")}) {
        SCOPED_TRACE(folder.toStdString());
        WindowFixture f;
        f.tp.dialogs.folders.push_back(folder);
        f.start();
        f.window->controls().choose_save_folder_button->click();
        f.window.reset();
        f.window = std::make_unique<MainWindow>(*f.state);
        f.window->show();
        EXPECT_EQ(f.window->controls().save_folder_edit->text(), folder);
    }
}

TEST(Settings, ToleranceInputBox) {
    struct Case {
        const char* what;
        // The first part says whether the user confirmed, the second is the number in the box.
        NumberAnswer answer;
        QString stored_after;
        int tolerance_after;
    };
    // The cancelled case carries 99 and not 20, so a handler that took the number without looking
    // at the confirmation would be caught.
    const std::vector<Case> cases = {
        {"confirmed", {true, 35}, "35", 35},
        {"confirmed zero", {true, 0}, "0", 0},
        {"confirmed largest", {true, 765}, "765", 765},
        {"cancelled", {false, 99}, "20", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowFixture f;
        f.write_settings_file(ini({{"色差值", "20"}}));
        f.tp.dialogs.numbers.push_back(c.answer);
        f.start();
        ASSERT_EQ(f.state->colour_tolerance, 20);
        f.window->controls().tolerance_action->trigger();
        // Stops the case if no box was opened, since the next step reads the first recorded call.
        ASSERT_EQ(f.tp.dialogs.input_calls.size(), 1u);
        const auto& call = f.tp.dialogs.input_calls[0];
        EXPECT_EQ(call.owner, f.window.get());
        EXPECT_EQ(call.prompt, QStringLiteral("请输入图像处理的允许色差值"));
        EXPECT_EQ(call.title, QStringLiteral("设置色差值"));
        // The box opens with the value from the file, 20, handed over as text.
        EXPECT_EQ(call.initial, QStringLiteral("20"));
        EXPECT_EQ(call.mode, InputMode::whole_number);
        // Whole numbers over the colour distances, 0 to 3 x 255.
        EXPECT_EQ(call.minimum, 0);
        EXPECT_EQ(call.maximum, 765);
        // A confirmed number has to reach two places, the file for the next start and the state
        // for the scans of this one; after a cancel both keep 20.
        EXPECT_EQ(stored(f, "色差值"), c.stored_after);
        EXPECT_EQ(f.state->colour_tolerance, c.tolerance_after);
    }
}

// With the real input box: what the user types is all the box lets through.
TEST(Settings, ToleranceTypedIntoTheRealInputBox) {
    struct Case {
        const char* what;
        QString keys;
        bool press_ok;
        QString stored_after;
        int tolerance_after;
    };
    // The box refuses a key that would make its text invalid and keeps what it had. With "9999"
    // the first two keys give 99; the third would make 999, above 765, so it and the fourth are
    // dropped and 99 is stored.
    const Case cases[] = {
        {"letters after the number are refused", "12abc", true, "12", 12},
        {"keys beyond the largest distance are refused", "9999", true, "99", 99},
        {"cancelled", "35", false, "20", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowFixture f;
        f.write_settings_file(ini({{"色差值", "20"}}));
        f.start();
        QtDialogs real;
        // Replaces the scripted dialogs after the start, so the box opened by the action is a real
        // Qt dialog with the limits the program gave it.
        f.state->platform.dialogs = &real;
        // Set up before the action is triggered, because the trigger doesn't come back until the
        // box is closed, and the closing is done in here.
        when_dialog_opens([&](QDialog& dialog) {
            auto* spin = dialog.findChild<QSpinBox*>();
            ASSERT_NE(spin, nullptr);
            // Selects the initial "20" so that the first key replaces it. Otherwise the typed
            // digits would be added to that text.
            spin->selectAll();
            QTest::keyClicks(spin, c.keys);
            dialog_button(dialog, c.press_ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        f.window->controls().tolerance_action->trigger();
        EXPECT_EQ(stored(f, "色差值"), c.stored_after);
        EXPECT_EQ(f.state->colour_tolerance, c.tolerance_after);
    }
}

TEST(Settings, ToleranceBoxShowsTheStoredValueNotTheOneInUse) {
    // Pairs of the text in the file and the number the box must open with. They follow the rules
    // for loading: leading digits count, so "12abc" gives 12, and text without any gives 0.
    const std::vector<std::pair<QString, QString>> cases = {{"20", "20"}, {"", "0"}, {"12abc", "12"}, {"abc", "0"}};
    for (const auto& [stored_text, initial] : cases) {
        SCOPED_TRACE(stored_text.toStdString());
        WindowFixture f;
        f.write_settings_file(ini({{"色差值", stored_text}}));
        // Answered with a cancel, so the handler has no reason to change the state or the file,
        // and the checks below can expect both untouched.
        f.tp.dialogs.numbers.push_back({false, 0});
        f.start();
        f.state->colour_tolerance = 77;  // as the continuous two-sided scan sets it
        // The state now holds 77, which none of the stored texts gives, so the initial value can
        // only be right if the handler reads the file again.
        f.window->on_tolerance_item();
        ASSERT_EQ(f.tp.dialogs.input_calls.size(), 1u);
        EXPECT_EQ(f.tp.dialogs.input_calls[0].initial, initial);
        EXPECT_EQ(f.state->colour_tolerance, 77);
        // The text stays as it was, even "12abc" or an empty value; opening the box must not
        // rewrite it in a tidier form.
        EXPECT_EQ(stored(f, "色差值"), stored_text);
    }
}

}  // namespace
}  // namespace varudo::test
