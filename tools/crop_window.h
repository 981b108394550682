#pragma once
// The crop window "图片裁减": the picture of crop_source scaled to 600 pixels high, a frame
// drawn on it with the left button and reshaped by eight handles, and "裁减", which stores
// the frame's corners. Made anew for every opening and shown modally over the editor.
#include <QDialog>
#include <array>
#include <functional>

#include "tools/crop_frame.h"

class QPushButton;

namespace varudo {

struct AppState;
class Canvas;
class LineControl;

class CropWindow : public QDialog {
    Q_OBJECT
public:
    // The window's created handler runs here, so crop_source must be set before. The
    // `add_crop_part` is run by every press of "裁减" while the editor is in manual-crop
    // mode; the window then stays open.
    CropWindow(AppState& state, std::function<void()> add_crop_part, QWidget* parent = nullptr);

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

    Canvas* canvas = nullptr;            // 画板1
    LineControl* line_top = nullptr;     // 上
    LineControl* line_bottom = nullptr;  // 下
    LineControl* line_left = nullptr;    // 左
    LineControl* line_right = nullptr;   // 右
    // 左上, 上中, 右上, 左中, 右中, 左下, 下中, 右下: indexed by CropHandle value - 1.
    std::array<QWidget*, 8> handles{};
    QPushButton* confirm_button = nullptr;  // 按钮1

private:
    void place_handles();
    AppState& state_;
    std::function<void()> add_crop_part_;
};

}  // namespace varudo
