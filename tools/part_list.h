#pragma once
// The picture editor's parts, without any window: the main picture of tab 0 and part k on
// tab k, each part its stored picture and the angle by which it is shown turned.
//
// What a part's canvas shows is `shown(k)`: the stored picture when the angle is 0, else the
// stored picture turned by the whole angle with the editor's own rotation of 24-bit bitmaps.
// Every operation keeps that true, so a window that draws `shown(k)` on the canvas of tab k
// after each change shows every part as it is kept, and saving `shown(k)` saves what the tab
// shows. Pictures are kept decoded; they become BMP bytes only on the roads that need a file
// or the own rotation's input form (the turn drawn at an angle, the straightening).
//
// Parts count from 1, as their tabs do; an index outside 1..count() changes nothing and
// reads as an empty picture.
#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

#include "tools/crop_frame.h"
#include "tools/split_geometry.h"

namespace varudo {

class Clock;
class PictureObject;

struct Part {
    // Format_RGB32; replaced by a quarter turn, a straightening and a crop.
    QImage picture;
    // Degrees, not yet held by `picture`; 0 whenever `picture` is replaced.
    float angle = 0.0f;
};

class PartList {
public:
    // The own rotation passes its result through a picture object, whose temporary files go
    // to `program_folder` (named by `clock`); `fill` is the byte of the area a turn uncovers.
    PartList(QString program_folder, const Clock* clock, std::uint8_t fill = 0xFF);

    // The byte that fills what a turn at an angle uncovers.
    void set_fill(std::uint8_t fill) { fill_ = fill; }

    int count() const { return int(parts_.size()); }
    // The title of tab k: "图片" and k.
    static QString title(int k);
    const Part& part(int k) const;
    const QImage& main_picture() const { return main_; }
    // What the canvas of tab k shows: the main picture for 0, else part k as turned.
    const QImage& shown(int k) const;

    // No parts and no main picture.
    void clear();
    // The whole preview as the main picture and its equal parts, each at angle 0; the old
    // parts are gone.
    void split(const QImage& preview, SplitKind kind);
    // The whole preview as the main picture, and no parts: parts come from crops later.
    void show_whole(const QImage& preview);
    // A new last part: the framed rectangle of `source` (see cropped_part). Its index; 0, and
    // no part, when the rectangle is too large to hold.
    int add(const QImage& source, const CropResult& frame);
    // Part k becomes the framed rectangle of `source`, at angle 0: `source` is what the part
    // showed, so the new picture already holds the turn. A rectangle too large to hold leaves
    // the part as it was; false then.
    bool crop(int k, const QImage& source, const CropResult& frame);
    // Adds `delta` to part k's angle (next_part_turn). A sum that is a multiple of 90 turns
    // the stored picture by it and goes back to 0; any other sum is shown by the own rotation
    // from the stored picture. A picture that cannot be turned leaves the part as it was,
    // angle included; false then.
    bool turn(int k, float delta);
    // Part k's stored picture straightened by `object` (which the caller may use for several
    // parts), at angle 0, so a turn shown at an angle is dropped. A picture the object cannot
    // load or straighten leaves the part as it was; false then.
    bool straighten(int k, PictureObject& object);

private:
    struct Entry {
        Part part;
        QImage shown;  // the picture turned by the angle; null while the angle is 0
    };
    Entry* entry(int k);
    QString folder_;
    const Clock* clock_;
    std::uint8_t fill_;
    QImage main_;
    std::vector<Entry> parts_;
};

}  // namespace varudo
