#pragma once
// A drawing surface that keeps its pixels in memory, so that drawing, copies and
// snapshots work whether it is shown, hidden, covered or scrolled away.
#include <QColor>
#include <QImage>
#include <QWidget>
#include <optional>

#include "types.h"

namespace varudo {

// The standard mouse pointers of canvases, by the numbers the program uses for them.
enum class Pointer : int { arrow = 0, rotate_armed = 2 };

class Canvas : public QWidget {
    Q_OBJECT
public:
    explicit Canvas(QWidget* parent = nullptr, QColor background = Qt::white);

    QColor background() const { return background_; }
    void set_background(QColor colour);

    // The canvas is as large as the widget: a new size keeps the pixels the two sizes share
    // and fills the rest with the background.
    void clear();
    // The picture stretched into the rectangle. With a transparent colour, the picture's
    // pixels of exactly that colour leave the canvas as it was. A picture of the canvas's size
    // drawn whole without one, in Format_RGB32, Format_RGB888 or Format_Grayscale8, becomes the
    // canvas's content as it is, sharing its pixels until either is drawn on.
    void draw_picture(const QImage& picture, int left, int top, int width, int height,
                      std::optional<Colour> transparent = std::nullopt);
    // The canvas takes the picture's size and shows the picture as its whole content, sharing
    // its pixels until either is drawn on: what a window shows of a picture it keeps
    // elsewhere. A picture with no pixels leaves the canvas blank at its size.
    void show_picture(const QImage& picture);
    // A rectangle of another canvas, at the same size, with its top-left at `to`.
    void copy_from(const Canvas& source, const QRect& from, const QPoint& to);
    void draw_line(const QPoint& a, const QPoint& b);
    // Text with its top-left corner at `top_left`; angle in tenths of a degree, 900 running upward.
    void draw_text(const QPoint& top_left, const QString& text, int angle_tenths = 0);
    int text_width(const QString& text) const;

    // The whole content at its current size as an uncompressed 24-bit BMP file.
    PictureBytes snapshot() const;
    // The whole content as Format_RGB32 pixels (null when no memory holds them). A picture
    // taken whole in another format is converted once, when its pixels are first asked for
    // here or drawn on, and the canvas keeps the result.
    const QImage& image() const;
    // The whole content as the canvas holds it, converted to nothing: Format_RGB32 pixels, or
    // a picture taken whole (Format_RGB888, Format_Grayscale8 or Format_RGB32) shared with
    // whoever gave it; for handing the same pixels on without a pass over them.
    const QImage& content() const;

    // Pointer by number: 0 the default arrow, 2 the armed drag rotation; other numbers
    // show the default arrow.
    void set_pointer(int number);
    void set_pointer(Pointer pointer) { set_pointer(int(pointer)); }
    int pointer() const { return pointer_; }

    // Mouse capture: the moves and the release come to this canvas also while the pointer
    // is outside it (positions then run below 0 or beyond its size). Capturing for one canvas
    // ends any capture another one held.
    void capture_mouse();
    bool has_mouse_capture() const;

    // Only the part of the canvas inside `rect` (in its parent's coordinates) is shown, so
    // that a canvas larger than its view area does not cover the controls around it; it
    // follows the canvas's moves and resizes. An empty rectangle shows the whole canvas.
    void set_clip(const QRect& rect);

signals:
    void mouse_pressed(int button, int x, int y);
    void mouse_moved(int x, int y);
    void mouse_released(int button, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // A hidden widget gets its resize event only when shown, so the pixels follow the
    // widget's size whenever they are used.
    void fit() const;
    // Gives the canvas its own pixels before they are drawn on.
    void draw_ready();
    // The picture given the canvas's content as it is, when its format is one the canvas
    // paints and keeps unconverted; false (and nothing taken) otherwise.
    bool take_whole(const QImage& picture);
    // The content as Format_RGB32 pixels of the canvas's own making, when a picture taken
    // whole is in another format; no pixels when no memory holds them.
    void make_rgb32() const;
    void apply_clip();
    // While nothing has been drawn since the last clear, every pixel is `blank_colour_` (the
    // background, which cannot change meanwhile without the pixels being made) and the pixels
    // are made only when they are asked for: a blank canvas paints by filling. `blank_size_`
    // is the size the pixels have had since they were last fitted. `image_` is Format_RGB32
    // unless it is a picture taken whole, which keeps its own format until make_rgb32.
    mutable QImage image_;
    // Where the part of a picture held in another format is converted to be painted.
    QImage paint_pixels_;
    bool blank_ = true;
    QColor blank_colour_;
    mutable QSize blank_size_;
    QColor background_;
    int pointer_ = 0;
    QRect clip_;
};

// Ends the mouse capture of whichever canvas holds it; nothing when none does.
void release_mouse_capture();
// The canvas that holds the mouse capture, or null.
Canvas* mouse_capture_holder();

}  // namespace varudo
