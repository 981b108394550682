// The main toolbar: the device guard, the debug line of a click, the buttons that need no
// device, and how an acquisition is prepared from the controls.
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QUrl>

#include "scan/web_pages.h"
#include "scan_window.h"

namespace varudo::test {
namespace {

// The scanning buttons' messages are compared with this text as a whole, so a changed bracket or
// space in the program fails the guard test.
const QString kGuard = QStringLiteral("请先 【刷新】 设备，并选择设备");

TEST(Toolbar, ScanningButtonsAnswerTheGuardUntilADeviceIsChosen) {
    for (MainToolbarButton button : {MainToolbarButton::scan, MainToolbarButton::copy, MainToolbarButton::id_copy,
                                     MainToolbarButton::continuous_scan, MainToolbarButton::continuous_id_scan}) {
        SCOPED_TRACE(int(button));
        ScanWindow s;
        s.switch_debug_on();
        // A page lies ready although none may be taken: a click that slipped past the guard would
        // have something to scan and would raise `acquisitions` above 0.
        s.queue(banded_picture(8, 6, {qRgb(0, 0, 0)}));
        // Before 刷新, and after it while no source is selected.
        for (int round = 0; round < 2; ++round) {
            if (round == 1) {
                s.tp.scanner.names = {QStringLiteral("Flatbed")};
                // The remembered machine is not in the list, so refreshing fills the box but
                // selects nothing. That gives the second round its state: devices listed, index
                // -1.
                s.w().write_setting(QStringLiteral("默认机器"), QStringLiteral("Other"));
                s.w().controls().refresh_button->click();
                ASSERT_EQ(s.w().controls().device_box->currentIndex(), -1);
            }
            // Drops what switching debug on, refreshing or the earlier round may have recorded, so
            // that the single message counted below belongs to this click.
            s.forget_dialogs();
            s.click(button);
            s.dispatch();
            ASSERT_EQ(s.tp.dialogs.messages.size(), 1u);
            EXPECT_EQ(s.tp.dialogs.messages[0].text, kGuard);
            EXPECT_EQ(s.tp.dialogs.messages[0].icon, Icon::error);
            EXPECT_EQ(s.tp.dialogs.messages[0].buttons, Buttons::ok);
            EXPECT_EQ(s.tp.dialogs.beeps, 0);
        }
        EXPECT_EQ(s.tp.scanner.acquisitions, 0);
        // Debug logging is on, yet a refused click leaves no line: the guard answers before the
        // line is written, just as it answers before the beep.
        EXPECT_TRUE(s.debug_messages().isEmpty());
        EXPECT_EQ(s.flags(), kAllFlagsClear);
    }
}

TEST(Toolbar, FolderAndWebPageButtonsActWithoutADevice) {
    struct Case {
        MainToolbarButton button;
        const char* page;  // nullptr: the save folder is opened
    };
    const Case cases[] = {
        {MainToolbarButton::open_folder, nullptr},  {MainToolbarButton::news, kNewsPage},
        {MainToolbarButton::shop, kShopPage},       {MainToolbarButton::help, kHelpPage},
        {MainToolbarButton::contact, kContactPage}, {MainToolbarButton::text_recognition, kTextRecognitionPage}};
    // One window serves all the cases. The shell's records are emptied before each click, while
    // messages, beeps and acquisitions add up and are checked once after the loop.
    ScanWindow s;
    s.switch_debug_on();
    // The folder does not exist and its name has a space; the text must reach the shell exactly as
    // typed.
    s.w().controls().save_folder_edit->setText(QStringLiteral("/no/such/folder yet"));
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.button));
        s.tp.shell.folders.clear();
        s.tp.shell.urls.clear();
        s.click(c.button);
        if (c.page) {
            EXPECT_TRUE(s.tp.shell.folders.empty());
            ASSERT_EQ(s.tp.shell.urls.size(), 1u);
            EXPECT_EQ(s.tp.shell.urls[0], QString::fromLatin1(c.page));
        } else {
            EXPECT_TRUE(s.tp.shell.urls.empty());
            ASSERT_EQ(s.tp.shell.folders.size(), 1u);
            EXPECT_EQ(s.tp.shell.folders[0], QStringLiteral("/no/such/folder yet"));
        }
    }
    // 分割保存 needs no device either: it opens the picture editor.
    s.click(MainToolbarButton::split);
    EXPECT_EQ(s.tp.windows.opened, std::vector<QString>{QStringLiteral("EditorWindow")});
    EXPECT_TRUE(s.tp.dialogs.messages.empty());
    EXPECT_EQ(s.tp.dialogs.beeps, 0);
    EXPECT_EQ(s.tp.scanner.acquisitions, 0);
    EXPECT_TRUE(s.debug_messages().isEmpty());

    // Five pages of our own, all different, all over https.
    QSet<QString> pages;
    // The table is reused, so a page button added there is checked here too, and the expected
    // count of 5 has to follow. The set drops duplicates, which is why its size shows that the
    // addresses differ.
    for (const Case& c : cases) {
        if (!c.page) continue;
        const QUrl url(QString::fromLatin1(c.page));
        EXPECT_TRUE(url.isValid());
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
        pages.insert(url.toString());
    }
    EXPECT_EQ(pages.size(), 5);
    // Numbers that belong to no page button, -1 included, must give an empty address instead of
    // some page's.
    for (int place : {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 15, -1})
        EXPECT_TRUE(web_page_of_button(MainToolbarButton(place)).isEmpty()) << place;
}

TEST(Toolbar, DropDownArrowOfTheSplitButtonPopsTheSplitMenu) {
    ScanWindow s;
    // The handler is called directly, first for a button without a menu: the arrow's button has to
    // be looked at, or the split menu would pop up here as well.
    s.w().on_main_toolbar_dropdown(MainToolbarButton::open_folder);
    EXPECT_FALSE(s.w().controls().split_menu->isVisible());
    s.w().on_main_toolbar_dropdown(MainToolbarButton::split);
    EXPECT_TRUE(s.w().controls().split_menu->isVisible());
    s.w().controls().split_menu->close();
}

TEST(Toolbar, ClickWritesItsDebugLineAndPreparesTheDeviceFromTheControls) {
    struct Case {
        const char* mode;  // the colour-mode item
        const char* resolution;
        int dpi;
        int pixel_type;
    };
    // The resolution text counts for colour alone: "300" with 彩色 gives 300 dpi, an empty text
    // gives 0, and "600" with 灰度 or 黑白 also gives 0.
    const Case cases[] = {{"彩色", "300", 300, pixel_colour},
                          {"彩色", "", 0, pixel_colour},
                          {"灰度", "600", 0, pixel_grey},
                          {"黑白", "600", 0, pixel_black_white}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ScanWindow s;
        s.choose_device();
        s.switch_debug_on();
        s.w().controls().resolution_edit->setText(QString::fromUtf8(c.resolution));
        s.w().controls().colour_mode_box->setCurrentIndex(
            s.w().controls().colour_mode_box->findText(QString::fromUtf8(c.mode)));
        // The device holds its page back, so what is read after the click is the preparation and
        // not the state after an arrival.
        s.tp.scanner.hold = true;
        s.click(MainToolbarButton::scan);
        // `choose_device()` picks the second of two sources, so the expected index is 1; an index
        // left at 0 would show.
        EXPECT_EQ(s.tp.scanner.selected, 1);
        EXPECT_EQ(s.tp.scanner.current, 1);
        EXPECT_EQ(s.tp.scanner.x_dpi, c.dpi);
        EXPECT_EQ(s.tp.scanner.y_dpi, c.dpi);
        EXPECT_EQ(s.tp.scanner.pixel_type, c.pixel_type);
        EXPECT_EQ(s.tp.scanner.acquisitions, 1);
        // The number in the line is the button's enum value, 0 for scan. Unlike the job buttons in
        // the next test, a plain scan does not beep.
        EXPECT_EQ(s.debug_messages(), QStringList{QStringLiteral("   操作按键 【 0 】")});
        EXPECT_EQ(s.tp.dialogs.beeps, 0);
    }
}

TEST(Toolbar, JobButtonsBeepOnceAndMarkTheirJob) {
    struct Case {
        MainToolbarButton button;
        int acquisitions;
        std::vector<int> flags;  // while the page is awaited
    };
    // The flags follow the order of `ScanWindow::flags()`: place 3 is id_copy_first_side and place
    // 4 is copy_pending. A new flag in that list shifts or lengthens these rows.
    const Case cases[] = {
        {MainToolbarButton::copy, 1, {0, 0, 0, 0, 1, 0, 0}},             // copy_pending
        {MainToolbarButton::id_copy, 1, {0, 0, 0, 1, 0, 0, 0}},          // id_copy_first_side
        {MainToolbarButton::continuous_scan, 0, {0, 0, 0, 0, 0, 0, 0}},  // the loop asked and was cancelled
        {MainToolbarButton::continuous_id_scan, 0, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.button));
        ScanWindow s;
        s.choose_device();
        s.switch_debug_on();
        s.tp.scanner.hold = true;
        // The one scripted answer is a no to 是否继续扫描. The continuous loops ask before they acquire,
        // so they end with 0 acquisitions and their pass flag is down again when the click
        // returns; the copies ask nothing.
        s.tp.dialogs.answers = {false};
        s.click(c.button);
        EXPECT_EQ(s.tp.dialogs.beeps, 1);
        // The beep is the first entry in the log, so it comes before the question of a continuous
        // pass.
        EXPECT_EQ(s.tp.dialogs.log.front(), QStringLiteral("beep"));
        EXPECT_EQ(s.tp.scanner.acquisitions, c.acquisitions);
        EXPECT_EQ(s.flags(), c.flags);
        EXPECT_EQ(s.debug_messages(), QStringList{QStringLiteral("   操作按键 【 %1 】").arg(int(c.button))});
        const bool continuous =
            c.button == MainToolbarButton::continuous_scan || c.button == MainToolbarButton::continuous_id_scan;
        if (continuous) EXPECT_EQ(s.tp.dialogs.texts(), std::vector<QString>{QStringLiteral("是否继续扫描")});
    }
}

TEST(Toolbar, PreviewIsClearedUnlessTheOverlayKeepsIt) {
    struct Case {
        MainToolbarButton button;
        bool overlay;
        bool cleared;
    };
    const auto scan = MainToolbarButton::scan, copy = MainToolbarButton::copy, id_copy = MainToolbarButton::id_copy;
    // The overlay keeps the earlier page for scan and copy, but a two-sided copy starts on an
    // empty preview even with the overlay on, as the last row says.
    const Case cases[] = {{scan, false, true}, {scan, true, false},    {copy, false, true},
                          {copy, true, false}, {id_copy, false, true}, {id_copy, true, true}};
    const QImage earlier = banded_picture(8, 6, {qRgb(0, 0, 255)});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << int(c.button) << " overlay " << c.overlay);
        ScanWindow s;
        s.choose_device();
        s.set_overlay(c.overlay, colour_rgb(0, 255, 0));
        s.paint_preview(earlier);
        s.tp.scanner.hold = true;
        s.click(c.button);
        // Confirms that the click got as far as the device; a refused click would leave the
        // preview untouched and pass for a kept one.
        ASSERT_EQ(s.tp.scanner.acquisitions, 1);
        // A cleared preview keeps its 8 by 6 size and is filled with white.
        EXPECT_EQ(s.preview(), c.cleared ? banded_picture(8, 6, {qRgb(255, 255, 255)}) : earlier);
    }
}

}  // namespace
}  // namespace varudo::test
