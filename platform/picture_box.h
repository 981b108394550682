#pragma once
// A box that shows one picture, scaled down to fit, and keeps the bytes it was given. Only
// the picture as shown is kept beside them: a page-sized picture is shrunk straight from its
// bytes, and again from them when the box changes size.
#include <QLabel>

#include "types.h"

namespace varudo {

class PictureBox : public QLabel {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);
    void set_picture(const PictureBytes& picture);
    const PictureBytes& picture() const { return picture_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void show_scaled();
    PictureBytes picture_;
    QSize shown_for_;  // the box's size when the picture shown was made
};

}  // namespace varudo
