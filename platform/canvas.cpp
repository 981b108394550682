#include "canvas.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QResizeEvent>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

#include "bmp.h"
#include "parallel.h"
#include "row_pixels.h"

namespace varudo {

namespace {
QRgb rgb_of(Colour c) { return qRgb(red_of(c), green_of(c), blue_of(c)); }

// The pixels of a row whose colour is not `key` (0x00RRGGBB) drawn opaque over `dst`; the
// others leave it as it was.
void draw_row_keyed(const QRgb* s, QRgb* dst, int count, QRgb key) {
    int x = 0;
#if defined(__x86_64__) || defined(__i386__)
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF), opaque = _mm_set1_epi32(int(0xFF000000u));
    const __m128i k = _mm_set1_epi32(int(key));
    for (; x + 4 <= count; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        __m128i* at = reinterpret_cast<__m128i*>(dst + x);
        const __m128i keep = _mm_cmpeq_epi32(_mm_and_si128(p, colour), k);
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(keep, _mm_loadu_si128(at)),
                                          _mm_andnot_si128(keep, _mm_or_si128(p, opaque))));
    }
#endif
    for (; x < count; ++x) {
        if ((s[x] & 0xFFFFFF) != key) dst[x] = s[x] | 0xFF000000;
    }
}
// The formats a picture taken whole keeps: those a scanner hands pages over in. Painting one
// converts only the rows and columns painted.
bool kept_as_it_is(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_RGB888 || format == QImage::Format_Grayscale8;
}
// One capture at a time, as the window system has it.
QPointer<Canvas> g_capture;
}  // namespace

Canvas::Canvas(QWidget* parent, QColor background)
    : QWidget(parent), blank_colour_(background), background_(background) {
    blank_size_ = size().expandedTo(QSize(1, 1));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Canvas::set_background(QColor colour) {
    // The pixels already there keep the colour they have; only the new ones take this one.
    if (blank_ && colour != blank_colour_) {
        image_ = QImage(blank_size_, QImage::Format_RGB32);
        image_.fill(blank_colour_);
        blank_ = false;
    }
    background_ = colour;
}

void Canvas::clear() {
    // Pixels of the right size are filled now when they are the canvas's own; any others are
    // made when they are needed. Pixels shared with a picture taken whole (a page, which the
    // thumbnail still shows) are let go instead of being copied only to be filled.
    blank_size_ = size().expandedTo(QSize(1, 1));
    if (image_.size() == blank_size_ && image_.format() == QImage::Format_RGB32 && image_.isDetached()) {
        image_.fill(background_);
    } else {
        image_ = QImage();
    }
    blank_ = true;
    blank_colour_ = background_;
    update();
}

void Canvas::draw_ready() {
    fit();
    make_rgb32();
    blank_ = false;
}

const QImage& Canvas::image() const {
    fit();
    make_rgb32();
    return image_;
}

const QImage& Canvas::content() const {
    fit();
    return image_;
}

void Canvas::make_rgb32() const {
    if (image_.isNull() || image_.format() == QImage::Format_RGB32) return;
    // The picture's own pixels are only read: it may be memory the canvas must not write.
    // A null result (no memory) leaves the canvas without pixels, as fit() does.
    image_ = image_.convertToFormat(QImage::Format_RGB32);
}

bool Canvas::take_whole(const QImage& picture) {
    if (!kept_as_it_is(picture.format())) return false;
    image_ = picture;
    blank_ = false;
    update();
    return true;
}

void Canvas::resizeEvent(QResizeEvent*) {
    if (blank_) {
        blank_size_ = size().expandedTo(QSize(1, 1));
    } else {
        fit();
    }
    apply_clip();
}

void Canvas::moveEvent(QMoveEvent*) { apply_clip(); }

void Canvas::set_clip(const QRect& rect) {
    clip_ = rect;
    apply_clip();
}

void Canvas::apply_clip() {
    if (clip_.isEmpty()) {
        clearMask();
        return;
    }
    const QRect shown = clip_.translated(-pos()).intersected(rect());
    // An empty mask would show everything; a canvas wholly outside shows a single
    // pixel-free region instead.
    setMask(shown.isEmpty() ? QRegion(-1, -1, 1, 1) : QRegion(shown));
}

void Canvas::fit() const {
    // A canvas 0 pixels wide or high keeps a single row or column of pixels, so that its
    // snapshot is still a picture.
    const QSize size = this->size().expandedTo(QSize(1, 1));
    if (size == image_.size()) return;
    if (blank_) {
        image_ = QImage(size, QImage::Format_RGB32);
        image_.fill(blank_colour_);
        blank_size_ = size;
        return;
    }
    QImage next(size, QImage::Format_RGB32);
    if (next.isNull()) {
        // No memory for pixels of that size: the canvas holds none, and drawing on it, copies
        // and snapshots find an empty picture.
        image_ = QImage();
        return;
    }
    // The rows kept are copied four bytes a pixel.
    make_rgb32();
    next.fill(background_);
    const int w = qMin(size.width(), image_.width());
    const int h = qMin(size.height(), image_.height());
    for (int y = 0; y < h; ++y) {
        std::memcpy(next.scanLine(y), image_.constScanLine(y), size_t(w) * 4);
    }
    image_ = std::move(next);
}

void Canvas::show_picture(const QImage& picture) {
    resize(picture.size());
    if (picture.isNull() || picture.size() != size()) {
        clear();
        return;
    }
    blank_colour_ = background_;
    blank_size_ = size();
    if (take_whole(picture)) return;
    image_ = picture.convertToFormat(QImage::Format_RGB32);
    blank_ = image_.isNull();
    update();
}

void Canvas::draw_picture(const QImage& picture, int left, int top, int width, int height,
                          std::optional<Colour> transparent) {
    // A picture that covers the whole canvas at its size becomes the canvas's pixels, shared
    // until either side is drawn on, instead of being copied over pixels made for it (a
    // scanned page is as large as the preview).
    if (!transparent && left == 0 && top == 0 && !picture.isNull() && picture.size() == QSize(width, height) &&
        picture.size() == size().expandedTo(QSize(1, 1)) && take_whole(picture)) {
        return;
    }
    draw_ready();
    if (picture.isNull() || width <= 0 || height <= 0) return;
    QImage src = picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
    if (src.width() != width || src.height() != height) {
        src = src.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    // A copy there was no memory for.
    if (src.isNull()) return;
    const QRect target = QRect(left, top, width, height).intersected(image_.rect());
    if (target.isEmpty()) return;
    const int sx = target.left() - left;
    const int sy = target.top() - top;
    // Rows in spans side by side; each span has rows of its own.
    uchar* const top_left = image_.scanLine(target.top()) + target.left() * 4;
    const qsizetype stride = image_.bytesPerLine();
    const int w = target.width();
    const std::optional<QRgb> key = transparent ? std::optional<QRgb>(rgb_of(*transparent) & 0xFFFFFF) : std::nullopt;
    run_row_spans(target.height(), w, [&](qint64 first, qint64 end) {
        for (qint64 y = first; y < end; ++y) {
            uchar* dst = top_left + y * stride;
            const uchar* from = src.constScanLine(int(sy + y)) + sx * 4;
            if (key) {
                draw_row_keyed(reinterpret_cast<const QRgb*>(from), reinterpret_cast<QRgb*>(dst), w, *key);
            } else {
                std::memcpy(dst, from, size_t(w) * 4);
            }
        }
    });
    update();
}

void Canvas::copy_from(const Canvas& source, const QRect& from, const QPoint& to) {
    draw_ready();
    // In the source's own format: the painter converts only the rectangle.
    const QImage part = source.content().copy(from);
    QPainter painter(&image_);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(to, part);
    update();
}

void Canvas::draw_line(const QPoint& a, const QPoint& b) {
    draw_ready();
    QPainter painter(&image_);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(a, b);
    update();
}

void Canvas::draw_text(const QPoint& top_left, const QString& text, int angle_tenths) {
    draw_ready();
    QPainter painter(&image_);
    painter.setPen(Qt::black);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    painter.translate(top_left);
    painter.rotate(-angle_tenths / 10.0);
    painter.drawText(QPoint(0, metrics.ascent()), text);
    update();
}

int Canvas::text_width(const QString& text) const { return QFontMetrics(font()).horizontalAdvance(text); }

PictureBytes Canvas::snapshot() const { return encode_bmp24(image()); }

void Canvas::set_pointer(int number) {
    pointer_ = number;
    if (number == int(Pointer::rotate_armed)) {
        setCursor(Qt::CrossCursor);
    } else {
        unsetCursor();
    }
}

void Canvas::capture_mouse() {
    if (g_capture && g_capture != this) g_capture->releaseMouse();
    g_capture = this;
    // The window system grabs only for a shown widget; the capture is kept either way.
    if (isVisible()) grabMouse();
}

bool Canvas::has_mouse_capture() const { return g_capture == this; }

void release_mouse_capture() {
    if (g_capture) g_capture->releaseMouse();
    g_capture = nullptr;
}

Canvas* mouse_capture_holder() { return g_capture; }

void Canvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (blank_ && image_.size() != size().expandedTo(QSize(1, 1))) {
        blank_size_ = size().expandedTo(QSize(1, 1));
        // As the pixels would show it: they have no transparency.
        QColor colour = blank_colour_;
        colour.setAlpha(255);
        painter.fillRect(rect(), colour);
        return;
    }
    // A picture taken whole is painted in its own format: only what is painted (the part of a
    // page the preview shows) is converted, not the whole page. Rows of three bytes or of grey
    // are converted a rectangle at a time in one sweep, several times faster than the painter
    // converts them pixel span by pixel span.
    const QImage& shown = content();
    const bool colour = shown.format() == QImage::Format_RGB888;
    if (!colour && shown.format() != QImage::Format_Grayscale8) {
        painter.drawImage(0, 0, shown);
        return;
    }
    for (const QRect& r : event->region()) {
        const QRect part = r.intersected(shown.rect());
        if (part.isEmpty()) continue;
        // Into pixels kept from one paint to the next: new ones each time would cost more
        // than the conversion.
        if (paint_pixels_.width() < part.width() || paint_pixels_.height() < part.height())
            paint_pixels_ = QImage(part.size().expandedTo(paint_pixels_.size()), QImage::Format_RGB32);
        if (paint_pixels_.isNull()) {
            painter.drawImage(part.topLeft(), shown, part);
            continue;
        }
        for (int y = 0; y < part.height(); ++y) {
            const uchar* from = shown.constScanLine(part.top() + y);
            auto* to = reinterpret_cast<QRgb*>(paint_pixels_.scanLine(y));
            if (colour) {
                three_byte_pixels(from + 3 * part.left(), part.width(), to, ByteOrder::red_green_blue);
            } else {
                grey_pixels(from + part.left(), part.width(), to);
            }
        }
        painter.drawImage(part.topLeft(), paint_pixels_, QRect(QPoint(0, 0), part.size()));
    }
}

void Canvas::mousePressEvent(QMouseEvent* event) {
    emit mouse_pressed(int(event->button()), int(event->position().x()), int(event->position().y()));
}

void Canvas::mouseMoveEvent(QMouseEvent* event) {
    emit mouse_moved(int(event->position().x()), int(event->position().y()));
}

void Canvas::mouseReleaseEvent(QMouseEvent* event) {
    emit mouse_released(int(event->button()), int(event->position().x()), int(event->position().y()));
}

}  // namespace varudo
