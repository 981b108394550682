// The program's style: what it draws from Qt's own PNG files looks exactly as the style itself
// draws it, and the PNG pictures come without the image format plugins.
#include "platform/program_style.h"

#include <gtest/gtest.h>
#include <link.h>

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>
#include <QTreeWidget>
#include <memory>

#include "app/program.h"
#include "support/window_fixture.h"

namespace varudo::test {
namespace {

// Whether a library of Qt's image format plugins is loaded in this process.
bool image_format_plugin_loaded() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/imageformats/")) *static_cast<bool*>(data) = true;
            return 0;
        },
        &found);
    return found;
}

QImage pixels(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }

TEST(ProgramStyle, ExtensionArrowsAreTheStylesOwnPictures) {
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ProgramStyle style(QStringLiteral("Fusion"));
    struct Case {
        const char* name;
        QStyle::StandardPixmap icon;
        Qt::LayoutDirection direction;
    };
    for (const Case& c :
         {Case{"horizontal", QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight},
          Case{"horizontal, right to left", QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft},
          Case{"vertical", QStyle::SP_ToolBarVerticalExtensionButton, Qt::LeftToRight}}) {
        QStyleOption option;
        option.direction = c.direction;
        const QIcon expected = fusion->standardIcon(c.icon, &option);
        const QIcon seen = style.standardIcon(c.icon, &option);
        ASSERT_FALSE(seen.isNull()) << c.name;
        ASSERT_EQ(seen.availableSizes(), expected.availableSizes()) << c.name;
        for (const QSize& size : expected.availableSizes())
            EXPECT_EQ(pixels(seen.pixmap(size)), pixels(expected.pixmap(size))) << c.name << " at " << size.width();
    }
    // Every other picture is the style's as it is.
    const QIcon expected = fusion->standardIcon(QStyle::SP_MessageBoxWarning);
    EXPECT_EQ(style.standardIcon(QStyle::SP_MessageBoxWarning).availableSizes(), expected.availableSizes());
}

// A group box as it looks in `style`.
QImage drawn(QStyle* style, const QString& title, bool checkable) {
    QGroupBox box(title);
    box.setStyle(style);
    box.setCheckable(checkable);
    QFont font = box.font();
    font.setPixelSize(12);
    box.setFont(font);
    box.resize(304, 124);
    QImage image(box.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    box.render(&image);
    return image;
}

TEST(ProgramStyle, GroupBoxFramesAreTheStylesOwn) {
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ProgramStyle style(QStringLiteral("Fusion"));
    struct Case {
        const char* name;
        QString title;
        bool checkable;
    };
    for (const Case& c : {Case{"with title", QStringLiteral("扫描设备"), false},
                          Case{"without title", QString(), false}, Case{"check box without title", QString(), true}}) {
        const QImage expected = drawn(fusion.get(), c.title, c.checkable);
        EXPECT_EQ(drawn(&style, c.title, c.checkable), expected) << c.name;
        // Something of the frame was drawn: the box is not the bare ground.
        QImage ground(expected.size(), QImage::Format_ARGB32);
        ground.fill(Qt::white);
        EXPECT_NE(expected, ground) << c.name;
    }
}

TEST(ProgramStyle, PngIconIsTheIconOfTheFileOrNothing) {
    for (const char* name : {":/toolbar/scan.png", ":/buttons/choose.png"}) {
        const QString path = QString::fromUtf8(name);
        const QIcon seen = png_icon(path);
        const QIcon expected(path);
        ASSERT_FALSE(expected.isNull()) << name;
        ASSERT_EQ(seen.availableSizes(), expected.availableSizes()) << name;
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
            const QSize size = expected.availableSizes().front();
            EXPECT_EQ(pixels(seen.pixmap(size, mode)), pixels(expected.pixmap(size, mode))) << name << " mode " << mode;
        }
    }
    EXPECT_TRUE(png_icon(QStringLiteral(":/toolbar/no-such-picture.png")).isNull());
    EXPECT_TRUE(png_icon(QStringLiteral(":/processing.gif")).isNull());  // not a PNG
}

// A list with the program's font and these captions; its header sized by `size_header_by_its_font` or
// by Qt itself.
std::unique_ptr<QTreeWidget> list_with(const QStringList& captions, int pixels, bool sized_by_font) {
    auto list = std::make_unique<QTreeWidget>();
    QFont font = list->font();
    font.setPixelSize(pixels);
    list->setFont(font);
    list->setColumnCount(int(captions.size()));
    list->setHeaderLabels(captions);
    if (sized_by_font) size_header_by_its_font(list.get());
    list->resize(303, 144);
    return list;
}

TEST(ProgramStyle, HeaderSizedByItsFontIsAsHighAsQtMakesIt) {
    struct Case {
        const char* name;
        QStringList captions;
        int pixels;
    };
    for (const Case& c : {Case{"Chinese", {QStringLiteral("序号"), QStringLiteral("地址")}, 12},
                          Case{"Latin and digits", {QStringLiteral("No."), QStringLiteral("Path 1")}, 12},
                          Case{"larger font", {QStringLiteral("序号"), QStringLiteral("地址")}, 20},
                          Case{"empty caption", {QString(), QStringLiteral("地址")}, 12}}) {
        const auto expected = list_with(c.captions, c.pixels, false);
        const auto seen = list_with(c.captions, c.pixels, true);
        EXPECT_EQ(seen->header()->sizeHint().height(), expected->header()->sizeHint().height()) << c.name;
        seen->show();
        expected->show();
        EXPECT_EQ(seen->viewport()->geometry(), expected->viewport()->geometry()) << c.name;
        for (int section = 0; section < int(c.captions.size()); ++section) {
            EXPECT_GE(seen->header()->sectionSizeHint(section),
                      seen->fontMetrics().horizontalAdvance(c.captions[section]))
                << c.name;
        }
    }
}

TEST(ProgramStyle, TheRunSetsItUpWithTheMenusInTheWindow) {
    prepare_application(*qApp);
    EXPECT_NE(dynamic_cast<ProgramStyle*>(QApplication::style()), nullptr);
    QMainWindow window;
    EXPECT_FALSE(window.menuBar()->isNativeMenuBar());
}

// The main window in the program's style is built, shown and drawn with no image format plugin
// loaded: every picture it shows at the start is a PNG.
TEST(ProgramStyle, MainWindowIsShownWithoutImageFormatPlugins) {
    ASSERT_FALSE(image_format_plugin_loaded());
    QApplication::setStyle(new ProgramStyle);
    WindowFixture f;
    f.start();
    ASSERT_TRUE(f.window->isVisible());
    const QImage shown = f.window->grab().toImage();
    EXPECT_FALSE(shown.isNull());
    EXPECT_FALSE(image_format_plugin_loaded());
    // The check itself sees the plugins once a picture of another format is read.
    QImage gif(QStringLiteral(":/processing.gif"));
    EXPECT_FALSE(gif.isNull());
    EXPECT_TRUE(image_format_plugin_loaded());
}

}  // namespace
}  // namespace varudo::test
