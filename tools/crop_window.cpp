#include "crop_window.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "picture/picture_object.h"
#include "platform/bmp.h"
#include "platform/canvas.h"
#include "platform/cursor_file.h"
#include "platform/line_control.h"

namespace varudo {

namespace {

constexpr int kDesignClientWidth = 456;
// The canvas takes the upper 600 pixels; the button fills 604 to 628 of the strip below.
constexpr int kDesignClientHeight = 632;
constexpr int kHandleSide = 5;

// A handle: a small black box with its own resize pointer that reports a left-button press.
class HandleBox : public QWidget {
public:
    HandleBox(QWidget* parent, std::function<void()> pressed) : QWidget(parent), pressed_(std::move(pressed)) {
        resize(kHandleSide, kHandleSide);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
    // The base handler is not called, so the event stays accepted and does not pass to the canvas
    // below, where a left press would start a new frame.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) pressed_();
    }

private:
    std::function<void()> pressed_;
};

struct HandleDesign {
    const char* name;
    CropHandle handle;
    Qt::CursorShape pointer;
};

// The order must stay that of CropHandle value - 1, because place_handles pairs handles[i] with
// entry i of crop_handle_places.
const HandleDesign kHandles[8] = {
    {"左上", CropHandle::top_left, Qt::SizeFDiagCursor},    {"上中", CropHandle::top_middle, Qt::SizeVerCursor},
    {"右上", CropHandle::top_right, Qt::SizeBDiagCursor},   {"左中", CropHandle::middle_left, Qt::SizeHorCursor},
    {"右中", CropHandle::middle_right, Qt::SizeHorCursor},  {"左下", CropHandle::bottom_left, Qt::SizeBDiagCursor},
    {"下中", CropHandle::bottom_middle, Qt::SizeVerCursor}, {"右下", CropHandle::bottom_right, Qt::SizeFDiagCursor},
};

QByteArray crop_pointer_file() {
    QFile file(QStringLiteral(":/crop.cur"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

LineControl* make_line(QWidget* canvas, const char* name, const CropLine& place, bool horizontal) {
    // A frame line runs along its length only: one 0 long, as a click without a move leaves
    // it, draws nothing.
    auto* line = new LineControl(horizontal ? LineControl::Run::horizontal : LineControl::Run::vertical, canvas);
    line->setObjectName(QString::fromUtf8(name));
    line->set_left(place.left);
    line->set_top(place.top);
    if (horizontal) {
        line->set_line_width(place.length);
        line->set_line_height(1);
    } else {
        line->set_line_width(1);
        line->set_line_height(place.length);
    }
    line->set_shown(false);
    return line;
}

}  // namespace

CropWindow::CropWindow(const QImage& picture, PictureObject& crop_picture, bool stays_open,
                       std::function<void(const CropResult&)> on_crop, QWidget* parent)
    : QDialog(parent),
      picture_(picture),
      crop_picture_(crop_picture),
      stays_open_(stays_open),
      on_crop_(std::move(on_crop)) {
    setObjectName(QStringLiteral("CropWindow"));
    setWindowTitle(QStringLiteral("图片裁减"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    move(50, 50);
    resize(kDesignClientWidth, kDesignClientHeight);

    controls_.canvas = new Canvas(this);
    controls_.canvas->setObjectName(QStringLiteral("画板1"));
    controls_.canvas->setGeometry(0, 0, kDesignClientWidth, kCropCanvasHeight);

    const CropFrame design = crop_frame_design();
    controls_.line_top = make_line(controls_.canvas, "上", design.top, true);
    controls_.line_bottom = make_line(controls_.canvas, "下", design.bottom, true);
    controls_.line_left = make_line(controls_.canvas, "左", design.left, false);
    controls_.line_right = make_line(controls_.canvas, "右", design.right, false);

    for (size_t i = 0; i < controls_.handles.size(); ++i) {
        const HandleDesign& d = kHandles[i];
        auto* box = new HandleBox(controls_.canvas, [this, h = d.handle] { on_crop_handle_down(h); });
        box->setObjectName(QString::fromUtf8(d.name));
        box->setCursor(d.pointer);
        box->hide();
        controls_.handles[i] = box;
    }

    controls_.confirm_button = new QPushButton(QStringLiteral("裁减"), this);
    controls_.confirm_button->setObjectName(QStringLiteral("按钮1"));
    controls_.confirm_button->setGeometry(8, 604, 440, 24);
    controls_.confirm_button->setAutoDefault(false);

    connect(controls_.canvas, &Canvas::mouse_pressed, this, [this](int button, int x, int y) {
        if (button == int(Qt::LeftButton)) on_crop_mouse_down(x, y);
    });
    connect(controls_.canvas, &Canvas::mouse_moved, this, [this](int x, int y) { on_crop_mouse_move(x, y); });
    connect(controls_.canvas, &Canvas::mouse_released, this, [this](int button, int x, int y) {
        if (button == int(Qt::LeftButton)) on_crop_mouse_up(x, y);
    });
    connect(controls_.confirm_button, &QPushButton::clicked, this, [this] { on_crop_confirm(); });

    on_crop_window_created();
}

void CropWindow::on_crop_window_created() {
    // The crop pointer shows until the first release.
    controls_.canvas->setCursor(cursor_from_file(crop_pointer_file()));

    // A picture that does not load reads as -1 x -1: the canvas stays blank and 600 wide.
    // The picture object takes the picture as a file.
    crop_picture_.load_bytes(encode_bmp24(picture_));
    const int h = crop_picture_.get_height();
    const int w = crop_picture_.get_width();
    const CropCanvas sized = crop_canvas_for(w, h);
    crop_scale_ = sized.scale;
    controls_.canvas->resize(sized.width, kCropCanvasHeight);
    // The client area is exactly as wide as the canvas; the height stays.
    resize(controls_.canvas->width(), height());

    const QImage picture = load_picture(crop_picture_.save_bytes());
    if (!picture.isNull())
        controls_.canvas->draw_picture(picture, 0, 0, controls_.canvas->width(), sized.picture_height);

    controls_.confirm_button->resize(width() - 16, controls_.confirm_button->height());
}

CropFrame CropWindow::frame() const {
    CropFrame f;
    f.top = {controls_.line_top->left(), controls_.line_top->top(), controls_.line_top->line_width()};
    f.bottom = {controls_.line_bottom->left(), controls_.line_bottom->top(), controls_.line_bottom->line_width()};
    f.left = {controls_.line_left->left(), controls_.line_left->top(), controls_.line_left->line_height()};
    f.right = {controls_.line_right->left(), controls_.line_right->top(), controls_.line_right->line_height()};
    return f;
}

void CropWindow::set_frame(const CropFrame& f) {
    auto horizontal = [](LineControl* line, const CropLine& place) {
        line->set_left(place.left);
        line->set_top(place.top);
        line->set_line_width(place.length);
    };
    auto vertical = [](LineControl* line, const CropLine& place) {
        line->set_left(place.left);
        line->set_top(place.top);
        line->set_line_height(place.length);
    };
    horizontal(controls_.line_top, f.top);
    horizontal(controls_.line_bottom, f.bottom);
    vertical(controls_.line_left, f.left);
    vertical(controls_.line_right, f.right);
}

void CropWindow::on_crop_mouse_down(int x, int y) {
    // A press anywhere on the canvas starts a new frame there, also inside an existing one;
    // the handles stay where they are until the release.
    crop_frame_drawing_ = true;
    crop_anchor_x_ = x;
    crop_anchor_y_ = y;
    controls_.canvas->capture_mouse();
    controls_.line_top->set_line_width(0);
    controls_.line_bottom->set_line_width(0);
    controls_.line_left->set_line_height(0);
    controls_.line_right->set_line_height(0);
    for (LineControl* line : {controls_.line_top, controls_.line_bottom, controls_.line_left, controls_.line_right})
        line->set_shown(true);
}

void CropWindow::on_crop_handle_down(CropHandle handle) {
    crop_handle_dragging_ = true;
    crop_dragged_handle_ = handle;
    // The canvas, not the handle, takes the moves and the release that follow.
    controls_.canvas->capture_mouse();
}

void CropWindow::on_crop_mouse_move(int x, int y) {
    if (crop_frame_drawing_) {
        set_frame(crop_frame_from_anchor(x, y, crop_anchor_x_, crop_anchor_y_));
    } else if (crop_handle_dragging_) {
        set_frame(crop_frame_dragged(frame(), crop_dragged_handle_, x, y));
    }
}

void CropWindow::on_crop_mouse_up(int, int) {
    crop_frame_drawing_ = false;
    crop_handle_dragging_ = false;
    place_handles();
    controls_.canvas->set_pointer(Pointer::arrow);
    release_mouse_capture();
}

void CropWindow::place_handles() {
    const std::array<Point, 8> places = crop_handle_places(frame());
    for (size_t i = 0; i < controls_.handles.size(); ++i) controls_.handles[i]->move(places[i].x, places[i].y);
    for (QWidget* handle : controls_.handles) {
        handle->show();
        handle->raise();
    }
}

void CropWindow::on_crop_confirm() {
    const CropFrame f = frame();
    confirmed_ = CropResult{crop_top_left_of(f), crop_bottom_right_of(f), crop_scale_};
    if (on_crop_) on_crop_(*confirmed_);
    if (!stays_open_) accept();
}

}  // namespace varudo
