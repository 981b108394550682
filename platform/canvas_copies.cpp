/*
 * Copies a template canvas and funnels the mouse signals of them all into one set of signals. A
 * copy gets the next control number, goes into the map under it and is relayed as the template is.
 * The relay sets raised_by_ before it emits, so a handler can ask which canvas is meant. Lookup
 * and destruction find a copy by its number.
 */
#include "canvas_copies.h"

#include <atomic>

namespace varudo {

namespace {
std::atomic<int> g_next_window{1};

// Sets the raising canvas for the length of one handler; nested events put back the outer one.
class RaisedBy {
public:
    // previous_ is initialised before the body overwrites the slot: an event of copy 2 inside a
    // handler of copy 1 gives 1 back when it ends.
    RaisedBy(ComponentRef& slot, ComponentRef ref) : slot_(slot), previous_(slot) { slot_ = ref; }
    ~RaisedBy() { slot_ = previous_; }

private:
    ComponentRef& slot_;
    ComponentRef previous_;
};
}  // namespace

CanvasCopies::CanvasCopies(Canvas& template_canvas) : template_(template_canvas), window_(g_next_window++) {
    relay(&template_, template_ref());
}

// The map does not own the copies; Qt deletes them with their parent widget.
CanvasCopies::~CanvasCopies() = default;

void CanvasCopies::relay(Canvas* canvas, ComponentRef ref) {
    connect(canvas, &Canvas::mouse_pressed, this, [this, ref](int button, int x, int y) {
        RaisedBy scope(raised_by_, ref);
        emit mouse_pressed(button, x, y);
    });
    connect(canvas, &Canvas::mouse_moved, this, [this, ref](int x, int y) {
        RaisedBy scope(raised_by_, ref);
        emit mouse_moved(x, y);
    });
    connect(canvas, &Canvas::mouse_released, this, [this, ref](int button, int x, int y) {
        RaisedBy scope(raised_by_, ref);
        emit mouse_released(button, x, y);
    });
}

ComponentRef CanvasCopies::make_copy() {
    auto* copy = new Canvas(template_.parentWidget(), template_.background());
    copy->setObjectName(template_.objectName());
    copy->setGeometry(template_.geometry());
    copy->setFont(template_.font());
    copy->setPalette(template_.palette());
    copy->setMouseTracking(template_.hasMouseTracking());
    copy->set_pointer(template_.pointer());
    copy->clear();
    // A new child widget of a shown window would show itself; it starts as the template is.
    copy->setVisible(!template_.isHidden());
    const ComponentRef ref{window_, next_control_++};
    copies_[ref.control] = copy;
    relay(copy, ref);
    return ref;
}

Canvas* CanvasCopies::canvas(ComponentRef ref) const {
    if (ref.window != window_) return nullptr;
    if (ref.control == 0) return &template_;
    const auto it = copies_.find(ref.control);
    // A number still in the map can give null too, since the QPointer clears itself when the
    // canvas is deleted elsewhere.
    return it == copies_.end() ? nullptr : it->second.data();
}

void CanvasCopies::destroy(ComponentRef ref) {
    if (ref.window != window_ || ref.control == 0) return;
    const auto it = copies_.find(ref.control);
    if (it == copies_.end()) return;
    Canvas* copy = it->second.data();
    copies_.erase(it);
    if (!copy) return;
    if (copy == mouse_capture_holder()) release_mouse_capture();
    // Direct children are enough, as deeper ones move along with them; a child left here would be
    // deleted with the copy.
    for (QWidget* child : copy->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(template_.parentWidget());
    }
    delete copy;
}

}  // namespace varudo
