#pragma once
// The program's widget style and pictures, made so that showing the window loads no image
// format plugin.
//
// Qt reads a picture file whose format it has to find out by asking every image format plugin
// installed (TIFF, WebP, MNG, ...), which loads each of them and their libraries; it does so even
// for a PNG, which Qt reads itself. Toolbars and menu bars ask the style for their extension
// arrows and the desktop's style draws group boxes with a frame picture, both PNG files, and the
// toolbar's buttons have PNG pictures: read as what they are, none of those plugins is loaded
// until a picture of another format comes.
#include <QIcon>
#include <QPixmap>
#include <QProxyStyle>
#include <QString>

class QTreeWidget;

namespace varudo {

// The icon of a PNG file (a resource such as ":/toolbar/scan.png"), read as PNG; a null icon
// when the file is missing or is no PNG.
QIcon png_icon(const QString& path);

// Gives the list's header sections the size the style gives their captions in the header's own
// font. Left to itself, Qt measures header captions in bold (so that a section shown highlighted
// would not need more room), which loads the bold faces of the fonts at the start for that one
// measurement; the program's lists never highlight a section, and a bold face is as high as
// the regular one.
void size_header_by_its_font(QTreeWidget* list);

// The application's style as it is, except that the pictures it draws from Qt's own PNG files
// (the extension arrows of toolbars and menu bars, the frame of Fusion's group boxes) are read
// as PNG.
class ProgramStyle : public QProxyStyle {
public:
    // Over the style of the given name (the application's current one for an empty name).
    explicit ProgramStyle(const QString& base = QString());
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    enum Arrow { horizontal, horizontal_rtl, vertical, arrow_kinds };
    mutable QIcon arrows_[arrow_kinds];
    mutable QPixmap group_frame_;
    bool fusion_ = false;
};

}  // namespace varudo
