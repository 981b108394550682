#include "crop_window.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "app/app_state.h"
#include "picture/picture_object.h"
#include "platform/bmp.h"
#include "platform/canvas.h"
#include "platform/cursor_file.h"
#include "platform/line_control.h"

namespace varudo {

namespace {

constexpr int kDesignClientWidth = 456;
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

CropWindow::CropWindow(AppState& state, std::function<void()> add_crop_part, QWidget* parent)
    : QDialog(parent), state_(state), add_crop_part_(std::move(add_crop_part)) {
    setObjectName(QStringLiteral("CropWindow"));
    setWindowTitle(QStringLiteral("图片裁减"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    move(50, 50);
    resize(kDesignClientWidth, kDesignClientHeight);

    canvas = new Canvas(this);
    canvas->setObjectName(QStringLiteral("画板1"));
    canvas->setGeometry(0, 0, kDesignClientWidth, kCropCanvasHeight);

    const CropFrame design = crop_frame_design();
    line_top = make_line(canvas, "上", design.top, true);
    line_bottom = make_line(canvas, "下", design.bottom, true);
    line_left = make_line(canvas, "左", design.left, false);
    line_right = make_line(canvas, "右", design.right, false);

    for (size_t i = 0; i < handles.size(); ++i) {
        const HandleDesign& d = kHandles[i];
        auto* box = new HandleBox(canvas, [this, h = d.handle] { on_crop_handle_down(h); });
        box->setObjectName(QString::fromUtf8(d.name));
        box->setCursor(d.pointer);
        box->hide();
        handles[i] = box;
    }

    confirm_button = new QPushButton(QStringLiteral("裁减"), this);
    confirm_button->setObjectName(QStringLiteral("按钮1"));
    confirm_button->setGeometry(8, 604, 440, 24);
    confirm_button->setAutoDefault(false);

    connect(canvas, &Canvas::mouse_pressed, this, [this](int button, int x, int y) {
        if (button == int(Qt::LeftButton)) on_crop_mouse_down(x, y);
    });
    connect(canvas, &Canvas::mouse_moved, this, [this](int x, int y) { on_crop_mouse_move(x, y); });
    connect(canvas, &Canvas::mouse_released, this, [this](int button, int x, int y) {
        if (button == int(Qt::LeftButton)) on_crop_mouse_up(x, y);
    });
    connect(confirm_button, &QPushButton::clicked, this, [this] { on_crop_confirm(); });

    on_crop_window_created();
}

void CropWindow::on_crop_window_created() {
    // The crop pointer shows until the first release.
    canvas->setCursor(cursor_from_file(crop_pointer_file()));

    // A picture that does not load reads as -1 x -1: the canvas stays blank and 600 wide.
    state_.crop_picture->load_bytes(state_.crop_source);
    const int h = state_.crop_picture->get_height();
    const int w = state_.crop_picture->get_width();
    const CropCanvas sized = crop_canvas_for(w, h);
    state_.crop_scale = sized.scale;
    canvas->resize(sized.width, kCropCanvasHeight);
    // The client area is exactly as wide as the canvas; the height stays.
    resize(canvas->width(), height());

    const QImage picture = load_picture(state_.crop_picture->save_bytes());
    if (!picture.isNull()) canvas->draw_picture(picture, 0, 0, canvas->width(), sized.picture_height);

    confirm_button->resize(width() - 16, confirm_button->height());
}

CropFrame CropWindow::frame() const {
    CropFrame f;
    f.top = {line_top->left(), line_top->top(), line_top->line_width()};
    f.bottom = {line_bottom->left(), line_bottom->top(), line_bottom->line_width()};
    f.left = {line_left->left(), line_left->top(), line_left->line_height()};
    f.right = {line_right->left(), line_right->top(), line_right->line_height()};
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
    horizontal(line_top, f.top);
    horizontal(line_bottom, f.bottom);
    vertical(line_left, f.left);
    vertical(line_right, f.right);
}

void CropWindow::on_crop_mouse_down(int x, int y) {
    // A press anywhere on the canvas starts a new frame there, also inside an existing one;
    // the handles stay where they are until the release.
    state_.crop_frame_drawing = true;
    state_.crop_anchor_x = x;
    state_.crop_anchor_y = y;
    canvas->capture_mouse();
    line_top->set_line_width(0);
    line_bottom->set_line_width(0);
    line_left->set_line_height(0);
    line_right->set_line_height(0);
    for (LineControl* line : {line_top, line_bottom, line_left, line_right}) line->set_shown(true);
}

void CropWindow::on_crop_handle_down(CropHandle handle) {
    state_.crop_handle_dragging = true;
    state_.crop_dragged_handle = handle;
    // The canvas, not the handle, takes the moves and the release that follow.
    canvas->capture_mouse();
}

void CropWindow::on_crop_mouse_move(int x, int y) {
    if (state_.crop_frame_drawing) {
        set_frame(crop_frame_from_anchor(x, y, state_.crop_anchor_x, state_.crop_anchor_y));
    } else if (state_.crop_handle_dragging) {
        set_frame(crop_frame_dragged(frame(), state_.crop_dragged_handle, x, y));
    }
}

void CropWindow::on_crop_mouse_up(int, int) {
    state_.crop_frame_drawing = false;
    state_.crop_handle_dragging = false;
    place_handles();
    canvas->set_pointer(Pointer::arrow);
    release_mouse_capture();
}

void CropWindow::place_handles() {
    const std::array<Point, 8> places = crop_handle_places(frame());
    for (size_t i = 0; i < handles.size(); ++i) handles[i]->move(places[i].x, places[i].y);
    for (QWidget* handle : handles) {
        handle->show();
        handle->raise();
    }
}

void CropWindow::on_crop_confirm() {
    state_.crop_confirmed = true;
    const CropFrame f = frame();
    state_.crop_top_left = crop_top_left_of(f);
    state_.crop_bottom_right = crop_bottom_right_of(f);
    if (state_.manual_crop_mode) {
        if (add_crop_part_) add_crop_part_();
        return;
    }
    accept();
}

}  // namespace varudo
