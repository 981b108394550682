#pragma once
// The format converter: turns a picture file into a JPEG, BMP or PNG file.
//
// A conversion never replaces a file and never leaves a partial one: the new file is written
// to a hidden temporary file in the target's folder, flushed to disk and only then given the
// target name, which fails when that name is taken.
#include <QByteArray>
#include <QImage>
#include <QString>

#include "platform/converter.h"
#include "platform/parallel.h"
#include "platform/types.h"

namespace varudo {

// Rows of 8-bit, three-channel pixels, top row first. `stride` is negative for pictures
// stored bottom-up (BMP files).
struct PixelRows {
    const uchar* top = nullptr;  // first byte of the top row
    qsizetype stride = 0;
    int width = 0;
    int height = 0;
    bool bgr = false;     // channel order blue, green, red (else red, green, blue)
    int pixel_bytes = 3;  // 4: each pixel followed by an unused byte (Format_RGB32 in memory)
    const uchar* row(int y) const { return top + qsizetype(y) * stride; }
};

// The rows of an image in Format_RGB888, Format_BGR888 or Format_RGB32 (other formats:
// empty rows).
PixelRows rows_of(const QImage& image);

// Encoders; an empty result means the encoding failed. `threads` parts of the picture are
// encoded side by side (1 encodes it in one piece).
PictureBytes encode_jpeg(const PixelRows& rows, int quality, int threads);

// Where a JPEG file goes as it is made: piece after piece from the front. `restart` drops
// what was put so far (the encoder starts over in one piece).
class JpegSink {
public:
    virtual ~JpegSink() = default;
    virtual bool put(const char* data, qsizetype size) = 0;
    // The `size` bytes of `block` from `from` on, the block handed over (a sink that keeps
    // pieces may keep it instead of a copy).
    virtual bool put(QByteArray block, qsizetype from, qsizetype size) { return put(block.constData() + from, size); }
    virtual bool restart() = 0;
};

// The same file as encode_jpeg gives, handed to `sink` while the rest is still being
// encoded; false when the encoding or the sink failed.
bool encode_jpeg_to(const PixelRows& rows, int quality, int threads, JpegSink& sink);
PictureBytes encode_png24(const PixelRows& rows, int threads);
PictureBytes encode_bmp(const PixelRows& rows);

class ImageConverter : public FormatConverter {
public:
    // Works with as many threads as the process may use cores, up to 8.
    ImageConverter();
    explicit ImageConverter(int threads);

    // Quality 1 to 100.
    int to_jpeg(const QString& source, const QString& target, int quality) override;
    int to_bmp(const QString& source, const QString& target) override;
    // Only 24 bits per pixel is written; other depths fail with convert_encode_failed.
    int to_png(const QString& source, const QString& target, int bits_per_pixel) override;

    // A pending source is encoded from memory while its file is being written; the new file
    // is written once the source's write has succeeded.
    int to_jpeg(const PendingSource& source, const QString& target, int quality) override;
    int to_bmp(const PendingSource& source, const QString& target) override;
    int to_png(const PendingSource& source, const QString& target, int bits_per_pixel) override;

private:
    template <typename Encode>
    int convert(const QString& source, const QString& target, Encode encode);
    template <typename Encode>
    int convert(const PendingSource& source, const QString& target, Encode encode);
    int threads_;
};

}  // namespace varudo
