// The device list: 刷新 rebuilds it from the device, the stored name picks the source, the
// user's choice is stored at once, and no source at all runs the device check.
#include <QComboBox>
#include <QPushButton>

#include "scan_window.h"

namespace varudo::test {
namespace {

struct RefreshCase {
    const char* name;
    std::vector<const char*> sources;
    const char* stored;  // nullptr: the key was never written
    int selected;
};

TEST(DeviceList, RefreshListsTheSourcesAndSelectsTheLastOneOfTheStoredName) {
    const RefreshCase cases[] = {
        {"two sources of the stored name", {"Flatbed", "Office AIO", "Flatbed"}, "Flatbed", 2},
        {"the only match", {"Flatbed", "Office AIO"}, "Office AIO", 1},
        {"letter case differs", {"Flatbed"}, "flatbed", -1},
        {"no source of that name", {"Flatbed", "Office AIO"}, "Gone", -1},
        {"no stored name", {"Flatbed", "Office AIO"}, nullptr, -1},
        {"empty stored name and a source without a name", {"Flatbed", ""}, "", 1},
    };
    for (const RefreshCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScanWindow s;
        if (c.stored) s.w().write_setting(QStringLiteral("默认机器"), QString::fromUtf8(c.stored));
        for (const char* source : c.sources) s.tp.scanner.names.push_back(QString::fromUtf8(source));

        // Pressed twice: the list is rebuilt, not added to.
        for (int press = 0; press < 2; ++press) s.w().controls().refresh_button->click();

        QComboBox* box = s.w().controls().device_box;
        ASSERT_EQ(box->count(), int(c.sources.size()));
        for (int i = 0; i < box->count(); ++i) {
            EXPECT_EQ(box->itemText(i), QString::fromUtf8(c.sources[size_t(i)]));
            EXPECT_EQ(box->itemData(i).toInt(), i);
        }
        EXPECT_EQ(box->currentIndex(), c.selected);
        EXPECT_EQ(s.tp.scanner.refreshes, 2);
        // Rebuilding stores nothing new and shows nothing.
        EXPECT_EQ(s.w().read_setting(QStringLiteral("默认机器"), QStringLiteral("<missing>")),
                  c.stored ? QString::fromUtf8(c.stored) : QStringLiteral("<missing>"));
        EXPECT_TRUE(s.tp.dialogs.messages.empty());
    }
}

TEST(DeviceList, ChoiceIsStoredAtOnceAndChosenAgainAfterARestart) {
    ScanWindow s;
    s.list_and_choose({QStringLiteral("Flatbed"), QStringLiteral("Office AIO"), QStringLiteral("Photo")}, 1);
    EXPECT_EQ(s.w().read_setting(QStringLiteral("默认机器")), QStringLiteral("Office AIO"));

    // The program starts again in the same folder: nothing is listed until 刷新.
    s.window.reset();
    release_globals(*s.state);
    s.start();
    EXPECT_EQ(s.w().controls().device_box->count(), 0);
    s.w().controls().refresh_button->click();
    EXPECT_EQ(s.w().controls().device_box->currentIndex(), 1);
    EXPECT_EQ(s.w().controls().device_box->currentText(), QStringLiteral("Office AIO"));
}

TEST(DeviceList, RefreshWithoutAnySourceRunsTheDeviceCheck) {
    ScanWindow s;
    s.w().controls().refresh_button->click();
    EXPECT_EQ(s.w().controls().device_box->count(), 0);
    EXPECT_EQ(s.w().controls().device_box->currentIndex(), -1);
    // The device check ends with its report; 刷新 adds no message of its own.
    ASSERT_FALSE(s.tp.dialogs.messages.empty());
    EXPECT_EQ(s.tp.dialogs.messages.back().icon, Icon::information);
    for (const auto& shown : s.tp.dialogs.messages) {
        EXPECT_NE(shown.text, QStringLiteral("请先 【刷新】 设备，并选择设备"));
    }

    // A source found: the device check does not run.
    s.forget_dialogs();
    s.tp.scanner.names = {QStringLiteral("Flatbed")};
    s.w().controls().refresh_button->click();
    EXPECT_TRUE(s.tp.dialogs.messages.empty());
}

}  // namespace
}  // namespace varudo::test
