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

// Along its run it is the falling diagonal of a rectangle 1 pixel thick.
LineControl::LineControl(Run run, QWidget* parent) : LineControl(Diagonal::falling, parent) {
    run_ = run;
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

bool LineControl::empty() const { return run_ && (*run_ == Run::horizontal ? width_ : height_) == 0; }

void LineControl::place() {
    // A run's thickness is 1 whatever the other side says.
    const int width = run_ == Run::vertical ? 1 : width_;
    const int height = run_ == Run::horizontal ? 1 : height_;
    const int x = width < 0 ? left_ + width + 1 : left_;
    const int y = height < 0 ? top_ + height + 1 : top_;
    setGeometry(x, y, span(width), span(height));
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
    const int dx = run_ == Run::vertical ? 0 : far_offset(width_);
    const int dy = run_ == Run::horizontal ? 0 : far_offset(height_);
    return diagonal_ == Diagonal::rising ? QPoint(left_ + dx, top_) : QPoint(left_ + dx, top_ + dy);
}

void LineControl::paintEvent(QPaintEvent*) {
    if (empty()) return;
    QPainter painter(this);
    painter.setPen(QPen(colour_, 1));
    painter.drawLine(start_point() - pos(), end_point() - pos());
}

}  // namespace varudo
