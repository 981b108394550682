#include "tools/part_list.h"

#include "picture/picture_object.h"
#include "platform/bitmap.h"
#include "platform/bmp.h"
#include "tools/bmp_rotation.h"
#include "tools/crop_part.h"
#include "tools/part_rotation.h"

namespace varudo {

namespace {

QImage rgb32(QImage image) {
    if (image.isNull() || image.format() == QImage::Format_RGB32) return image;
    return image.convertToFormat(QImage::Format_RGB32);
}

const QImage& no_picture() {
    static const QImage none;
    return none;
}

}  // namespace

PartList::PartList(QString program_folder, const Clock* clock, std::uint8_t fill)
    : folder_(std::move(program_folder)), clock_(clock), fill_(fill) {}

QString PartList::title(int k) { return QStringLiteral("图片%1").arg(k); }

PartList::Entry* PartList::entry(int k) { return k >= 1 && k <= count() ? &parts_[size_t(k - 1)] : nullptr; }

const Part& PartList::part(int k) const {
    static const Part none;
    return k >= 1 && k <= count() ? parts_[size_t(k - 1)].part : none;
}

const QImage& PartList::shown(int k) const {
    if (k == 0) return main_;
    if (k < 1 || k > count()) return no_picture();
    const Entry& e = parts_[size_t(k - 1)];
    return e.part.angle == 0.0f ? e.part.picture : e.shown;
}

void PartList::clear() {
    main_ = QImage();
    parts_.clear();
}

void PartList::split(const QImage& preview, SplitKind kind) {
    show_whole(preview);
    for (const QRect& rect : split_rectangles(kind, main_.width(), main_.height())) {
        // A part of no pixels (a preview narrower or lower than its grid) is one white pixel,
        // as a canvas of no size keeps one: still a picture that can be turned and saved.
        QImage picture = rect.isEmpty() ? QImage(1, 1, QImage::Format_RGB32) : main_.copy(rect);
        if (rect.isEmpty()) picture.fill(Qt::white);
        parts_.push_back(Entry{Part{std::move(picture), 0.0f}, QImage()});
    }
}

void PartList::show_whole(const QImage& preview) {
    parts_.clear();
    main_ = rgb32(preview);
}

int PartList::add(const QImage& source, const CropResult& frame) {
    QImage part = cropped_part(source, frame);
    if (part.isNull()) return 0;
    parts_.push_back(Entry{Part{std::move(part), 0.0f}, QImage()});
    return count();
}

bool PartList::crop(int k, const QImage& source, const CropResult& frame) {
    Entry* e = entry(k);
    if (!e) return false;
    QImage part = cropped_part(source, frame);
    if (part.isNull()) return false;
    *e = Entry{Part{std::move(part), 0.0f}, QImage()};
    return true;
}

bool PartList::turn(int k, float delta) {
    Entry* e = entry(k);
    if (!e) return false;
    const PartTurn next = next_part_turn(e->part.angle, delta);
    if (next.quarter_turn) {
        const std::unique_ptr<BitmapObject> turned = BitmapObject(e->part.picture).rotated(next.angle, kWhite);
        if (!turned || turned->empty()) return false;
        *e = Entry{Part{turned->image(), 0.0f}, QImage()};
        return true;
    }
    // Drawn from the stored picture by the whole sum, through the picture object as the
    // imaging library gives a picture back.
    const PictureBytes bmp = rotate_bmp(encode_bmp24(e->part.picture), next.angle, fill_);
    PictureObject object(folder_, clock_);
    if (bmp.isEmpty() || !object.load_bytes(bmp)) return false;
    QImage shown = rgb32(load_picture(object.save_bytes()));
    if (shown.isNull()) return false;
    e->part.angle = next.angle;
    e->shown = std::move(shown);
    return true;
}

bool PartList::straighten(int k, PictureObject& object) {
    Entry* e = entry(k);
    if (!e || !object.load_bytes(encode_bmp24(e->part.picture))) return false;
    object.straighten();
    const QImage straightened = rgb32(load_picture(object.save_bytes()));
    if (straightened.isNull()) return false;
    *e = Entry{Part{straightened, 0.0f}, QImage()};
    return true;
}

}  // namespace varudo
