#include "line_control.h"

#include <QPainter>
#include <cstdlib>

namespace varudo {

namespace {
// A rectangle n pixels long covers pixels 0 to n - 1; 0 and 1 both give a single pixel.
int span(int length) { return std::max(1, std::abs(length)); }
}  // namespace

LineControl::LineControl(Diagonal diagonal, QWidget* parent) : QWidget(parent), diagonal_(diagonal) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    place();
}

void LineControl::set_left(int left) {
    left_ = left;
    place();
}

void LineControl::set_top(int top) {
    top_ = top;
    place();
}

void LineControl::set_line_width(int width) {
    width_ = width;
    place();
}

void LineControl::set_line_height(int height) {
    height_ = height;
    place();
}

void LineControl::set_shown(bool shown) { setVisible(shown); }

void LineControl::set_colour(QColor colour) {
    colour_ = colour;
    update();
}

void LineControl::move_onto(QWidget* parent) {
    if (parent == parentWidget()) return;
    // A widget given a new parent starts hidden.
    const bool was_shown = shown();
    setParent(parent);
    place();
    setVisible(was_shown);
    raise();
}

void LineControl::place() {
    const int x = width_ < 0 ? left_ + width_ + 1 : left_;
    const int y = height_ < 0 ? top_ + height_ + 1 : top_;
    setGeometry(x, y, span(width_), span(height_));
    update();
}

namespace {
// The last pixel inside the rectangle along one side, counted from its first corner.
int far_offset(int length) { return length < 0 ? -(span(length) - 1) : span(length) - 1; }
}  // namespace

QPoint LineControl::start_point() const {
    return diagonal_ == Diagonal::rising ? QPoint(left_, top_ + far_offset(height_)) : QPoint(left_, top_);
}

QPoint LineControl::end_point() const {
    return diagonal_ == Diagonal::rising ? QPoint(left_ + far_offset(width_), top_)
                                         : QPoint(left_ + far_offset(width_), top_ + far_offset(height_));
}

void LineControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(colour_, 1));
    painter.drawLine(start_point() - pos(), end_point() - pos());
}

}  // namespace varudo
