#pragma once
// A box that shows one picture, scaled down to fit, and keeps the bytes it was given. Only
// the picture as shown is kept beside them: a page-sized picture is shrunk straight from its
// bytes, and again from them when the box changes size. A picture given as a picture is
// kept as one (shared with whoever gave it) and shrunk from it; its bytes are made when they
// are first asked for.
#include <QImage>
#include <QLabel>

#include "types.h"

namespace varudo {

class PictureBox : public QLabel {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);
    void set_picture(const PictureBytes& picture);
    void set_image(const QImage& picture);
    // As a 24-bit BMP file, whichever way it was given.
    const PictureBytes& picture() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void show_scaled();
    mutable PictureBytes picture_;
    mutable QImage image_;  // the picture given as a picture, until its bytes are made
    QSize shown_for_;       // the box's size when the picture shown was made
};

}  // namespace varudo
