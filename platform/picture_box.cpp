#include "picture_box.h"

#include <QPixmap>

#include "bmp.h"

namespace varudo {

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) { setAlignment(Qt::AlignCenter); }

void PictureBox::set_picture(const PictureBytes& picture) {
    picture_ = picture;
    image_ = QImage();
    shown_for_ = QSize();
    show_scaled();
}

void PictureBox::set_image(const QImage& picture) {
    picture_ = PictureBytes();
    image_ = picture;
    shown_for_ = QSize();
    show_scaled();
}

const PictureBytes& PictureBox::picture() const {
    if (!image_.isNull()) {
        picture_ = encode_bmp24(image_);
        image_ = QImage();
    }
    return picture_;
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (size() != shown_for_) show_scaled();
}

void PictureBox::show_scaled() {
    shown_for_ = size();
    const bool given_as_picture = !image_.isNull();
    QSize whole;
    if (given_as_picture) {
        whole = image_.size();
    } else if (Bmp24View bmp; read_bmp24(picture_, Bmp24Form::any, &bmp) == Bmp24Fault::none) {
        whole = QSize(bmp.width, int(bmp.rows));
    }
    if (!whole.isEmpty() && (whole.width() > width() || whole.height() > height())) {
        // Larger than the box: shrunk to fit it, the proportions kept.
        const QSize fit = whole.scaled(size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        const QImage shrunk = given_as_picture ? shrink_picture(image_, fit) : shrink_bmp24(picture_, fit);
        if (!shrunk.isNull()) {
            setPixmap(QPixmap::fromImage(shrunk));
            return;
        }
    }
    // Opaque, as the picture's file would give it.
    const QImage image = given_as_picture ? image_.convertToFormat(QImage::Format_RGB32) : load_picture(picture_);
    if (image.isNull()) {
        clear();
    } else if (image.width() <= width() && image.height() <= height()) {
        setPixmap(QPixmap::fromImage(image));
    } else {
        setPixmap(QPixmap::fromImage(image.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
}

}  // namespace varudo
