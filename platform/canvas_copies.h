#pragma once
// Canvases made at run time as copies of a template canvas of a window's design.
//
// A copy starts with the template's settings (parent, place, size, visibility, colours, font,
// pointer, mouse tracking) and raises the template's events: the handlers connected to this
// object's signals run for the template and for every copy, and while one runs `raised_by`
// names the canvas whose event it is. Copies are known by their ComponentRef; a reference
// outlives its canvas and then names nothing.
#include <QObject>
#include <QPointer>
#include <map>

#include "canvas.h"

namespace varudo {

// A control made at run time: the window that made it and its number there. Window numbers
// are never reused, so a reference kept past its window's life names no control.
struct ComponentRef {
    int window = 0;
    int control = 0;
    bool operator==(const ComponentRef&) const = default;
};

class CanvasCopies : public QObject {
    Q_OBJECT
public:
    explicit CanvasCopies(Canvas& template_canvas);
    ~CanvasCopies() override;

    // The reference of the template itself (control 0).
    ComponentRef template_ref() const { return {window_, 0}; }
    ComponentRef make_copy();
    // The canvas a reference names, or null when it is gone or was never made here.
    Canvas* canvas(ComponentRef ref) const;
    bool exists(ComponentRef ref) const { return canvas(ref) != nullptr; }
    // Destroys the copy at once. Controls that were moved onto it are moved back onto the
    // template's parent first, hidden, so that they outlive it. The template is never destroyed.
    void destroy(ComponentRef ref);
    // The canvas whose event is being handled; the empty reference outside a handler.
    ComponentRef raised_by() const { return raised_by_; }
    int copy_count() const { return int(copies_.size()); }

signals:
    void mouse_pressed(int button, int x, int y);
    void mouse_moved(int x, int y);
    void mouse_released(int button, int x, int y);

private:
    void relay(Canvas* canvas, ComponentRef ref);
    Canvas& template_;
    int window_;
    int next_control_ = 1;
    std::map<int, QPointer<Canvas>> copies_;
    ComponentRef raised_by_;
};

}  // namespace varudo
