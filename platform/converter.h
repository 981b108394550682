#pragma once
// Turns a picture file into a JPEG, BMP or PNG file.
#include <QString>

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

class FormatConverter {
public:
    virtual ~FormatConverter() = default;
    virtual int to_jpeg(const QString& source, const QString& target, int quality) = 0;
    virtual int to_bmp(const QString& source, const QString& target) = 0;
    virtual int to_png(const QString& source, const QString& target, int bits_per_pixel) = 0;
};

}  // namespace varudo
