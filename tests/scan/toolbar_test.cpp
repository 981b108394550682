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

const QString kGuard = QStringLiteral("请先 【刷新】 设备，并选择设备");

TEST(Toolbar, ScanningButtonsAnswerTheGuardUntilADeviceIsChosen) {
    for (int index : {0, 1, 2, 4, 5}) {
        SCOPED_TRACE(index);
        ScanWindow s;
        s.switch_debug_on();
        s.queue(banded_picture(8, 6, {qRgb(0, 0, 0)}));
        // Before 刷新, and after it while no source is selected.
        for (int round = 0; round < 2; ++round) {
            if (round == 1) {
                s.tp.scanner.names = {QStringLiteral("Flatbed")};
                s.w().write_setting(QStringLiteral("默认机器"), QStringLiteral("Other"));
                s.w().button1->click();
                ASSERT_EQ(s.w().combo1->currentIndex(), -1);
            }
            s.forget_dialogs();
            s.click(index);
            s.dispatch();
            ASSERT_EQ(s.tp.dialogs.messages.size(), 1u);
            EXPECT_EQ(s.tp.dialogs.messages[0].text, kGuard);
            EXPECT_EQ(s.tp.dialogs.messages[0].icon, Icon::error);
            EXPECT_EQ(s.tp.dialogs.messages[0].buttons, Buttons::ok);
            EXPECT_EQ(s.tp.dialogs.beeps, 0);
        }
        EXPECT_EQ(s.tp.scanner.acquisitions, 0);
        EXPECT_TRUE(s.debug_messages().isEmpty());
        EXPECT_EQ(s.flags(), kAllFlagsClear);
    }
}

TEST(Toolbar, FolderAndWebPageButtonsActWithoutADevice) {
    struct Case {
        int index;
        const char* page;  // nullptr: the save folder is opened
    };
    const Case cases[] = {{7, nullptr}, {9, kNewsPage}, {10, kShopPage}, {12, kHelpPage}, {13, kContactPage},
                          {14, kTextRecognitionPage}};
    ScanWindow s;
    s.switch_debug_on();
    s.w().edit2->setText(QStringLiteral("/no/such/folder yet"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        s.tp.shell.folders.clear();
        s.tp.shell.urls.clear();
        s.click(c.index);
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
    s.click(6);
    EXPECT_EQ(s.tp.windows.opened, std::vector<QString>{QStringLiteral("EditorWindow")});
    EXPECT_TRUE(s.tp.dialogs.messages.empty());
    EXPECT_EQ(s.tp.dialogs.beeps, 0);
    EXPECT_EQ(s.tp.scanner.acquisitions, 0);
    EXPECT_TRUE(s.debug_messages().isEmpty());

    // Five pages of our own, all different, all over https.
    QSet<QString> pages;
    for (const Case& c : cases) {
        if (!c.page) continue;
        const QUrl url(QString::fromLatin1(c.page));
        EXPECT_TRUE(url.isValid());
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
        pages.insert(url.toString());
    }
    EXPECT_EQ(pages.size(), 5);
    for (int index : {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 15, -1}) EXPECT_TRUE(web_page_of_button(index).isEmpty()) << index;
}

TEST(Toolbar, DropDownArrowOfTheSplitButtonPopsTheSplitMenu) {
    ScanWindow s;
    s.w().on_main_toolbar_dropdown(7);
    EXPECT_FALSE(s.w().split_menu->isVisible());
    s.w().on_main_toolbar_dropdown(6);
    EXPECT_TRUE(s.w().split_menu->isVisible());
    s.w().split_menu->close();
}

TEST(Toolbar, ClickWritesItsDebugLineAndPreparesTheDeviceFromTheControls) {
    struct Case {
        const char* mode;  // the colour-mode item
        const char* resolution;
        int dpi;
        int pixel_type;
    };
    const Case cases[] = {{"彩色", "300", 300, pixel_colour},
                          {"彩色", "", 0, pixel_colour},
                          {"灰度", "600", 0, pixel_grey},
                          {"黑白", "600", 0, pixel_black_white}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ScanWindow s;
        s.choose_device();
        s.switch_debug_on();
        s.w().edit1->setText(QString::fromUtf8(c.resolution));
        s.w().combo2->setCurrentIndex(s.w().combo2->findText(QString::fromUtf8(c.mode)));
        s.tp.scanner.hold = true;
        s.click(0);
        EXPECT_EQ(s.tp.scanner.selected, 1);
        EXPECT_EQ(s.tp.scanner.current, 1);
        EXPECT_EQ(s.tp.scanner.x_dpi, c.dpi);
        EXPECT_EQ(s.tp.scanner.y_dpi, c.dpi);
        EXPECT_EQ(s.tp.scanner.pixel_type, c.pixel_type);
        EXPECT_EQ(s.tp.scanner.acquisitions, 1);
        EXPECT_EQ(s.debug_messages(), QStringList{QStringLiteral("   操作按键 【 0 】")});
        EXPECT_EQ(s.tp.dialogs.beeps, 0);
    }
}

TEST(Toolbar, JobButtonsBeepOnceAndMarkTheirJob) {
    struct Case {
        int index;
        int acquisitions;
        std::vector<int> flags;  // while the page is awaited
    };
    const Case cases[] = {
        {1, 1, {0, 0, 0, 0, 1, 0, 0}},  // copy_pending
        {2, 1, {0, 0, 0, 1, 0, 0, 0}},  // id_copy_first_side
        {4, 0, {0, 0, 0, 0, 0, 0, 0}},  // the continuous loop asked and was cancelled
        {5, 0, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        ScanWindow s;
        s.choose_device();
        s.switch_debug_on();
        s.tp.scanner.hold = true;
        s.tp.dialogs.answers = {false};
        s.click(c.index);
        EXPECT_EQ(s.tp.dialogs.beeps, 1);
        EXPECT_EQ(s.tp.dialogs.log.front(), QStringLiteral("beep"));
        EXPECT_EQ(s.tp.scanner.acquisitions, c.acquisitions);
        EXPECT_EQ(s.flags(), c.flags);
        EXPECT_EQ(s.debug_messages(), QStringList{QStringLiteral("   操作按键 【 %1 】").arg(c.index)});
        if (c.index >= 4) EXPECT_EQ(s.tp.dialogs.texts(), std::vector<QString>{QStringLiteral("是否继续扫描")});
    }
}

TEST(Toolbar, PreviewIsClearedUnlessTheOverlayKeepsIt) {
    struct Case {
        int index;
        bool overlay;
        bool cleared;
    };
    const Case cases[] = {{0, false, true}, {0, true, false}, {1, false, true}, {1, true, false},
                          {2, false, true}, {2, true, true}};
    const QImage earlier = banded_picture(8, 6, {qRgb(0, 0, 255)});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.index << " overlay " << c.overlay);
        ScanWindow s;
        s.choose_device();
        s.set_overlay(c.overlay, colour_rgb(0, 255, 0));
        s.paint_preview(earlier);
        s.tp.scanner.hold = true;
        s.click(c.index);
        ASSERT_EQ(s.tp.scanner.acquisitions, 1);
        EXPECT_EQ(s.preview(), c.cleared ? banded_picture(8, 6, {qRgb(255, 255, 255)}) : earlier);
    }
}

}  // namespace
}  // namespace varudo::test
