/*
 * Wraps a base style and draws two things from Qt's built-in PNG pictures itself: the toolbar
 * extension arrows and Fusion's group box frame. Both are read on first use through a reader fixed
 * to PNG and kept in the style object; when a picture cannot be read, the base style takes over.
 * Separate helpers make an icon from a PNG file and size a tree's header sections.
 */
#include "platform/program_style.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QImageReader>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTreeWidget>
#include <initializer_list>

namespace varudo {

namespace {

// Where Qt keeps the pictures of its styles.
const char kStylePictures[] = ":/qt-project.org/styles/commonstyle/images/";

QImage read_png(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);  // the plugins are asked only when this is on
    return reader.read();
}

QString style_picture(const char* name) { return QLatin1String(kStylePictures) + QLatin1String(name); }

// An extension arrow in the sizes the style offers it in.
QIcon arrow_icon(const char* stem, std::initializer_list<int> sizes) {
    // A size that cannot be read is skipped, so the icon is null only when no size loads.
    QIcon icon;
    for (int size : sizes) {
        const QImage image = read_png(style_picture(stem) + QString::number(size) + QLatin1String(".png"));
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QStyle* base_style(const QString& name) {
    // An empty name means the application's current style. Only its name is taken, because the
    // proxy style owns its base and needs an instance of its own.
    const QString key = name.isEmpty() && qApp && QApplication::style() ? QApplication::style()->name() : name;
    // With a null base, QProxyStyle falls back to the default style.
    return key.isEmpty() ? nullptr : QStyleFactory::create(key);
}

}  // namespace

QIcon png_icon(const QString& path) {
    const QImage image = read_png(path);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// Measures each caption with the header's own font metrics and stores the result as that section's
// size hint. The hints are fixed values, so call this again after the captions, the font or the
// style change.
void size_header_by_its_font(QTreeWidget* list) {
    QHeaderView* header = list->header();
    QTreeWidgetItem* captions = list->headerItem();
    for (int section = 0; section < list->columnCount(); ++section) {
        QStyleOptionHeader option;
        option.initFrom(header);
        option.orientation = header->orientation();
        option.section = section;
        option.text = captions->text(section);
        option.icon = captions->icon(section);
        option.fontMetrics = header->fontMetrics();
        // Each section is measured with a sort arrow, so the room is there whichever column is
        // sorted.
        if (header->isSortIndicatorShown()) option.sortIndicator = QStyleOptionHeader::SortDown;
        captions->setSizeHint(section,
                              header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header));
    }
}

ProgramStyle::ProgramStyle(const QString& base) : QProxyStyle(base_style(base)) {
    // Settled once here, since drawPrimitive is called for every element painted.
    fusion_ = baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
}

QIcon ProgramStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
    if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton) {
        // The direction as the style itself takes it: the option's, else the application's.
        const bool rtl = option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
        // Only the horizontal arrow has a right-to-left form; the vertical one ignores the
        // direction.
        const Arrow kind = icon == SP_ToolBarVerticalExtensionButton ? vertical : rtl ? horizontal_rtl : horizontal;
        QIcon& arrow = arrows_[kind];
        // A null icon marks an arrow not loaded yet, so a failed read is tried again at the next
        // request.
        if (arrow.isNull()) {
            arrow = kind == vertical         ? arrow_icon("toolbar-ext-v-", {5, 10, 20})
                    : kind == horizontal_rtl ? arrow_icon("toolbar-ext-h-rtl-", {8, 16, 32})
                                             : arrow_icon("toolbar-ext-h-", {8, 16, 32});
        }
        if (!arrow.isNull()) return arrow;
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

void ProgramStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    if (element == PE_FrameGroupBox && fusion_ && option) {
        if (group_frame_.isNull()) group_frame_ = QPixmap::fromImage(read_png(style_picture("fusion_groupbox.png")));
        if (!group_frame_.isNull()) {
            // Fusion's frame: the picture's edges stretched around the box, from below its title
            // (a box without title or check box has its frame right at the top).
            constexpr int kGapBelowTitle = 3;
            const auto* box = qobject_cast<const QGroupBox*>(widget);
            // With an indicator 13 high and a font 17 high the frame starts at 17 + 3 = 20; an
            // untitled box without a check box starts it at 3. A widget that is no QGroupBox is
            // treated as titled.
            const int top =
                box && !box->isCheckable() && box->title().isEmpty()
                    ? kGapBelowTitle
                    : qMax(baseStyle()->pixelMetric(PM_ExclusiveIndicatorHeight), option->fontMetrics.height()) +
                          kGapBelowTitle;
            // The 6-pixel margins keep the corners unscaled; only the edges and the middle stretch
            // with the box.
            qDrawBorderPixmap(painter, option->rect.adjusted(0, top, 0, 0), QMargins(6, 6, 6, 6), group_frame_);
            return;
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

}  // namespace varudo
