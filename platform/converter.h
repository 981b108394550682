#pragma once
// Turns a picture file into a JPEG, BMP or PNG file.
#include <QImage>
#include <QString>
#include <functional>

#include "types.h"

namespace varudo {

// Results of a conversion: 1 is success, every other value names the failure.
enum ConvertResult : int {
    convert_ok = 1,
    convert_source_unreadable = 2,
    convert_folder_unusable = 3,
    convert_encode_failed = 4,
    convert_target_exists = 5,
    // Not the converter's own: the saver could not write the picture to its temporary file.
    convert_temp_unwritable = 6,
};

// A source file that is still being written while the conversion runs: its path, the
// picture going into it (as an image, or else as the file's bytes) and the wait for the
// write, which answers whether the whole file was written.
struct PendingSource {
    QString path;
    QImage picture;
    PictureBytes bytes;
    std::function<bool()> written;
};

class FormatConverter {
public:
    virtual ~FormatConverter() = default;
    virtual int to_jpeg(const QString& source, const QString& target, int quality) = 0;
    virtual int to_bmp(const QString& source, const QString& target) = 0;
    virtual int to_png(const QString& source, const QString& target, int bits_per_pixel) = 0;

    // The same conversions of a pending source. A source whose write failed is not
    // converted (convert_temp_unwritable). These wait for the write and convert the file; a
    // converter that can take the picture from memory starts on it at once instead.
    virtual int to_jpeg(const PendingSource& source, const QString& target, int quality) {
        return source.written() ? to_jpeg(source.path, target, quality) : convert_temp_unwritable;
    }
    virtual int to_bmp(const PendingSource& source, const QString& target) {
        return source.written() ? to_bmp(source.path, target) : convert_temp_unwritable;
    }
    virtual int to_png(const PendingSource& source, const QString& target, int bits_per_pixel) {
        return source.written() ? to_png(source.path, target, bits_per_pixel) : convert_temp_unwritable;
    }
};

}  // namespace varudo
