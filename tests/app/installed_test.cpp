// The program installed where its folder cannot be written: its own files live in the user's
// data folder, and it works there as it would in its own folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "app/app_state.h"
#include "app/main_window.h"
#include "app/program.h"
#include "picture/picture_object.h"
#include "platform/bmp.h"
#include "platform/gbk.h"

namespace varudo::test {
namespace {

QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(InstalledProgram, ItsFilesLiveInTheUsersDataFolderWhereItsOwnFolderCannotBeWritten) {
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    const QString data = home.path() + QStringLiteral("/data/varudo");
    // Settings of an earlier run, kept with the user.
    ASSERT_TRUE(QDir().mkpath(data));
    {
        QFile boot(data + QStringLiteral("/boot.ini"));
        ASSERT_TRUE(boot.open(QIODevice::WriteOnly));
        boot.write(to_gbk(QStringLiteral("[设置]\r\n快捷方式=0\r\n分辨率=300\r\n")));
    }

    ProgramOptions options;
    // /proc takes no new file from anyone, root included.
    options.program_folder = QStringLiteral("/proc");
    bool shown = false;
    options.shown = [&](QWidget& widget) {
        shown = true;
        auto& window = static_cast<MainWindow&>(widget);
        MainWindow::Controls& c = window.controls();
        EXPECT_EQ(c.resolution_edit->text(), QStringLiteral("300"));
        EXPECT_EQ(c.save_folder_edit->text(), data + QStringLiteral("/扫描图片"));
        EXPECT_TRUE(QFileInfo(data + QStringLiteral("/扫描图片")).isDir());
        c.format_box->setCurrentIndex(2);
        c.debug_action->trigger();
        // The picture object goes through its temporary files.
        EXPECT_TRUE(window.editor_memory().crop_picture->load_bytes(encode_bmp24(QImage(4, 3, QImage::Format_RGB32))));
        c.manual_save_button->click();
        QTimer::singleShot(0, &window, [&window] { window.close(); });
    };
    // Every message the run shows is read and confirmed, whenever it comes: one asked where
    // none is expected fails the test instead of holding it.
    QStringList messages;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&messages] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            messages << box->text();
            box->accept();
        }
    });
    answer.start();
    EXPECT_EQ(run_program(*qobject_cast<QApplication*>(QCoreApplication::instance()), options), 0);
    answer.stop();
    ASSERT_TRUE(shown);
    ASSERT_EQ(messages.size(), 1) << messages.join(QLatin1Char('|')).toStdString();
    const QString& message = messages[0];

    EXPECT_TRUE(from_gbk(file_bytes(data + QStringLiteral("/boot.ini"))).contains(QStringLiteral("图片格式=2")));
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("/ts.log")).isFile());
    EXPECT_TRUE(message.startsWith(QStringLiteral("文件保存成功,文件名为 "))) << message.toStdString();
    EXPECT_TRUE(file_bytes(data + QStringLiteral("/photo.tem")).startsWith("BM"));
    const QStringList saved = QDir(data + QStringLiteral("/扫描图片")).entryList(QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved[0].endsWith(QStringLiteral(".png")));
    // The temporary files of the picture object are gone again.
    EXPECT_TRUE(QDir(data).entryList({QStringLiteral("tempimg*")}, QDir::Files).isEmpty());
}

}  // namespace
}  // namespace varudo::test
