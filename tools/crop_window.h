#pragma once
// The crop window "图片裁减": a question put to the user about a picture. The picture is shown
// scaled to 600 pixels high, a frame is drawn on it with the left button and reshaped by eight
// handles, and "裁减" answers with the frame. Made anew for every question and shown modally
// over the editor.
#include <QDialog>
#include <QImage>
#include <array>
#include <functional>
#include <optional>

#include "tools/crop_frame.h"

class QPushButton;

namespace varudo {

class Canvas;
class LineControl;
class PictureObject;

class CropWindow : public QDialog {
    Q_OBJECT
public:
    // Opened on `picture`, which `crop_picture` (the opener's, kept for the run) takes to show
    // it. Each "裁减" answers with the frame as it stands: it is reported to `on_crop` and kept
    // as `confirmed()`; with `stays_open` (the editor's manual-crop mode) the window stays open
    // for further frames, otherwise it closes.
    CropWindow(const QImage& picture, PictureObject& crop_picture, bool stays_open,
               std::function<void(const CropResult&)> on_crop = {}, QWidget* parent = nullptr);

    // The frame that the last "裁减" confirmed; none while it has not been pressed.
    const std::optional<CropResult>& confirmed() const { return confirmed_; }

    // The window's handlers; the canvas's and the handles' events call them.
    void on_crop_window_created();
    void on_crop_mouse_down(int x, int y);
    void on_crop_mouse_move(int x, int y);
    void on_crop_mouse_up(int x, int y);
    void on_crop_handle_down(CropHandle handle);
    void on_crop_confirm();

    // The frame as the four lines hold it, and writing it back into them.
    CropFrame frame() const;
    void set_frame(const CropFrame& frame);

    // Crop-canvas pixels per picture pixel, set at the opening.
    float crop_scale() const { return crop_scale_; }
    // A new frame being drawn, a handle being dragged, and the handle dragged last.
    bool crop_frame_drawing() const { return crop_frame_drawing_; }
    bool crop_handle_dragging() const { return crop_handle_dragging_; }
    CropHandle crop_dragged_handle() const { return crop_dragged_handle_; }

    // The window's controls, for the tests; object names in brackets.
    struct Controls {
        Canvas* canvas = nullptr;            // 画板1
        LineControl* line_top = nullptr;     // 上
        LineControl* line_bottom = nullptr;  // 下
        LineControl* line_left = nullptr;    // 左
        LineControl* line_right = nullptr;   // 右
        // 左上, 上中, 右上, 左中, 右中, 左下, 下中, 右下: indexed by CropHandle value - 1.
        std::array<QWidget*, 8> handles{};
        QPushButton* confirm_button = nullptr;  // 按钮1
    };
    const Controls& controls() const { return controls_; }

private:
    void place_handles();
    const QImage picture_;
    PictureObject& crop_picture_;
    const bool stays_open_;
    std::function<void(const CropResult&)> on_crop_;
    Controls controls_;
    std::optional<CropResult> confirmed_;
    float crop_scale_ = 0.0f;
    bool crop_frame_drawing_ = false;
    bool crop_handle_dragging_ = false;
    CropHandle crop_dragged_handle_ = CropHandle::none;  // kept after the drag
    std::int32_t crop_anchor_x_ = 0;
    std::int32_t crop_anchor_y_ = 0;
};

}  // namespace varudo
