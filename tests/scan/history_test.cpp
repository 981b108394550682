// The history list: one numbered row per successful save, and opening a row's file.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTreeWidget>

#include "platform/dialogs.h"
#include "saving_fixture.h"

namespace varudo {
namespace {

using test::SavingWindow;
using test::two_colour_picture;

TEST(History, RowsAreNumberedFromOneAcrossAllSaversWithoutGaps) {
    SavingWindow f;
    f.set_format(format_png);
    f.show_on_preview(two_colour_picture(10, 10, qRgb(255, 0, 0), qRgb(0, 0, 255)));
    const PictureBytes part = encode_bmp24(two_colour_picture(6, 6, qRgb(0, 255, 0), qRgb(0, 0, 0)));

    // Each save a second after the last; the failed ones add no row.
    const struct {
        const char* what;
        int forced;
    } saves[] = {{"manual", 0}, {"bytes", 0}, {"manual", 4}, {"scan", 0}, {"bytes", 7}, {"manual", 0}};
    QStringList expected_paths;
    for (const auto& s : saves) {
        f.converter.forced = s.forced;
        const QString name = f.save_folder() + QStringLiteral("/") +
                             f.tp.clock.now().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".png");
        const QString what = QString::fromLatin1(s.what);
        if (what == QLatin1String("manual")) f.w->manual_save();
        if (what == QLatin1String("bytes")) f.w->save_picture_bytes(part);
        if (what == QLatin1String("scan")) f.w->save_after_scan();
        if (!s.forced) expected_paths << name;
        f.tp.clock.advance(1000);
    }

    ASSERT_EQ(f.rows(), expected_paths.size());
    for (int i = 0; i < f.rows(); ++i) {
        EXPECT_EQ(f.row_number(i), QString::number(i + 1));
        EXPECT_EQ(f.row_path(i), expected_paths[i]);
        EXPECT_TRUE(QFileInfo(f.row_path(i)).isFile()) << f.row_path(i).toStdString();
    }
}

TEST(History, DoubleClickOpensTheRowsFileOrSaysItIsGone) {
    SavingWindow f;
    f.set_format(format_bmp);
    // A save folder with blanks in its name: the path still goes over as one argument.
    const QString folder = f.tp.path_of(QStringLiteral("my scans 2"));
    ASSERT_TRUE(QDir().mkdir(folder));
    f.w->controls().save_folder_edit->setText(folder);
    const PictureBytes part = encode_bmp24(two_colour_picture(6, 6, qRgb(9, 9, 9), qRgb(99, 99, 99)));
    f.w->save_picture_bytes(part);
    f.tp.clock.advance(1000);
    f.w->save_picture_bytes(part);
    ASSERT_EQ(f.rows(), 2);
    const QString kept = f.row_path(0), gone = f.row_path(1);
    ASSERT_TRUE(QFile::remove(gone));

    // No row selected: nothing happens.
    f.w->on_history_double_click();
    EXPECT_TRUE(f.tp.shell.files.empty());
    EXPECT_TRUE(f.tp.dialogs.messages.empty());

    // The list's own double-click signal, on each row in turn.
    for (int i : {0, 1, 0}) {
        QTreeWidgetItem* row = f.w->controls().history_list->topLevelItem(i);
        f.w->controls().history_list->setCurrentItem(row);
        emit f.w->controls().history_list->itemDoubleClicked(row, 1);
    }
    EXPECT_EQ(f.tp.shell.files, (std::vector<QString>{kept, kept}));
    ASSERT_EQ(f.tp.dialogs.messages.size(), 1u);
    EXPECT_EQ(f.tp.dialogs.messages[0].text, QStringLiteral("文件不存在"));
    EXPECT_EQ(f.tp.dialogs.messages[0].icon, Icon::error);
    EXPECT_EQ(f.tp.dialogs.messages[0].buttons, Buttons::ok);
    // The row of the missing file stays.
    ASSERT_EQ(f.rows(), 2);
    EXPECT_EQ(f.row_path(1), gone);
}

}  // namespace
}  // namespace varudo
