#pragma once
// One picture of the imaging library, held by its handle (0 when empty). Pictures pass
// in and out as bytes through temporary files "tempimg<n>" in the program folder.
#include <QString>

#include "platform/types.h"

namespace varudo {

class Clock;

class PictureObject {
public:
    // No library call is made; the object holds no picture.
    PictureObject(QString program_folder, const Clock* clock);
    ~PictureObject();
    PictureObject(const PictureObject&) = delete;
    PictureObject& operator=(const PictureObject&) = delete;

    // Releases the held picture, if any.
    void destroy();
    bool load_bytes(const PictureBytes& bytes);
    // Empty when the object holds no picture; the held picture is unchanged.
    PictureBytes save_bytes(const QString& extension = QStringLiteral("bmp"));
    int get_width() const;   // -1 when empty
    int get_height() const;  // -1 when empty
    // Straightens the held picture in place; the library's result unchanged.
    float straighten(int mode = 1);
    // Why `straighten` changes no picture on this machine (the correction is missing); empty
    // when it straightens.
    static QString straighten_missing();

    int handle() const { return handle_; }

private:
    QString temp_path(const QString& extension) const;
    QString folder_;
    const Clock* clock_;
    int handle_ = 0;
};

}  // namespace varudo
