#include "picture_box.h"

#include <QPixmap>

#include "bmp.h"

namespace varudo {

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) { setAlignment(Qt::AlignCenter); }

void PictureBox::set_picture(const PictureBytes& picture) {
    picture_ = picture;
    const QImage image = load_picture(picture);
    pixmap_ = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
    show_scaled();
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    show_scaled();
}

void PictureBox::show_scaled() {
    if (pixmap_.isNull()) {
        clear();
        return;
    }
    if (pixmap_.width() <= width() && pixmap_.height() <= height()) {
        setPixmap(pixmap_);
    } else {
        setPixmap(pixmap_.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

}  // namespace varudo
