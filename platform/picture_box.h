#pragma once
// A box that shows one picture, scaled down to fit, and keeps the bytes it was given.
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
    QPixmap pixmap_;
};

}  // namespace varudo
