#pragma once
// A straight line drawn as one diagonal of its rectangle (left, top, width, height).
//
// The rectangle's numbers are kept exactly as written, negative lengths included: a negative
// width runs the rectangle to the left of `left`, a negative height above `top`. The rising
// line joins the bottom-left corner to the top-right one, the falling line the top-left
// corner to the bottom-right one. A rectangle 0 or 1 high is a horizontal line as long as the
// width, one 0 or 1 wide a vertical line as long as the height. The line lets the mouse
// through to what lies under it.
//
// A horizontal or vertical line runs along one side of its rectangle only, from its left and
// top: a horizontal one is as long as its width (leftward when negative) and 1 pixel thick
// whatever its height, a vertical one as long as its height; one 0 long draws nothing.
#include <QColor>
#include <QWidget>
#include <optional>

namespace varudo {

class LineControl : public QWidget {
    Q_OBJECT
public:
    enum class Diagonal { rising, falling };
    enum class Run { horizontal, vertical };

    explicit LineControl(Diagonal diagonal, QWidget* parent = nullptr);
    explicit LineControl(Run run, QWidget* parent = nullptr);

    int left() const { return left_; }
    int top() const { return top_; }
    int line_width() const { return width_; }
    int line_height() const { return height_; }
    bool shown() const { return !isHidden(); }
    Diagonal diagonal() const { return diagonal_; }

    void set_left(int left);
    void set_top(int top);
    void set_line_width(int width);
    void set_line_height(int height);
    void set_shown(bool shown);
    void set_colour(QColor colour);

    // Moves the line onto another control: it is drawn inside that control, in its
    // coordinates, and moves with it. The rectangle and the visibility are kept.
    void move_onto(QWidget* parent);

    // The two ends in the parent's coordinates, as drawn (pixel centres).
    QPoint start_point() const;
    QPoint end_point() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    // A horizontal or vertical line 0 long.
    bool empty() const;
    Diagonal diagonal_;
    std::optional<Run> run_;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    QColor colour_ = Qt::black;
};

}  // namespace varudo
