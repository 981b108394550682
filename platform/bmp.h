#pragma once
// Uncompressed 24-bit BMP files: the form of every canvas snapshot and scanned page.
//
// Layout (little-endian): a 14-byte file header ("BM", file size, two reserved 16-bit fields,
// offset of the pixel rows) and an information header of at least 40 bytes (its size, width,
// height, planes, bits per pixel, compression, image size, two resolutions in pixels per
// metre, colours used, important colours). Each pixel is three bytes blue, green, red; each
// row is padded to a multiple of 4 bytes; a positive height stores the rows bottom-up.
#include <QImage>
#include <atomic>
#include <cstdint>

#include "types.h"

namespace varudo {

// Row length of a 24-bit BMP row in bytes, padding included.
constexpr int bmp24_row_bytes(int width) { return (width * 3 + 3) & ~3; }
constexpr qint64 bmp24_row_bytes64(qint64 width) { return (width * 3 + 3) & ~qint64(3); }

// How closely a file must keep to the form.
enum class Bmp24Form {
    // Any uncompressed 24-bit file that another program may have written: a longer
    // information header, a gap before the rows and top-down rows (negative height) are
    // taken; rows are as long as the width needs, padded to 4 bytes; the image-size field
    // is not read (it may be 0).
    any,
    // Exactly the form of the canvas snapshots that the editor keeps as parts: the 54-byte
    // header and nothing between it and the rows, rows bottom-up, and the row length taken
    // from the image-size field (divided by the height), which must hold the row's pixels.
    snapshot,
};

// Why a file is not taken. The order is the order of the checks.
enum class Bmp24Fault {
    none,
    too_short,         // less than the 54 bytes of the two headers
    no_signature,      // not "BM"
    info_header,       // snapshot: not 40; any: under 40
    pixel_offset,      // snapshot: not 54; any: before the end of the information header
    planes,            // not 1
    bit_depth,         // not 24
    compressed,        // compression not 0
    width,             // below 1
    height,            // 0 (any), or not positive (snapshot: top-down rows are not taken)
    image_size,        // snapshot: 0 or negative, or its rows shorter than the width needs
    rows_beyond_file,  // the rows reach past the end of the file
};

// The header fields of a file and where its rows lie. Fields hold what the file says;
// `rows`, `row_bytes`, `bottom_up` and `pixels` are what the form makes of them.
struct Bmp24View {
    std::uint32_t file_size = 0;
    std::uint32_t pixel_offset = 0;
    std::uint32_t info_size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    int planes = 0;
    int bits_per_pixel = 0;
    std::uint32_t compression = 0;
    std::int32_t image_size = 0;
    std::int32_t x_resolution = 0;
    std::int32_t y_resolution = 0;
    std::uint32_t colours_used = 0;
    std::uint32_t important_colours = 0;

    qint64 rows = 0;       // number of rows, |height|
    qint64 row_bytes = 0;  // from one row to the next, padding included
    bool bottom_up = true;
    const uchar* pixels = nullptr;  // the first stored row

    // Row `i` in stored order (0 is the first in the file: the bottom row when bottom_up).
    const uchar* stored_row(qint64 i) const { return pixels + i * row_bytes; }
    // Row `y` as seen, 0 the top row.
    const uchar* row_from_top(qint64 y) const { return stored_row(bottom_up ? rows - 1 - y : y); }
};

// Reads the headers of `file`; on Bmp24Fault::none `view` describes it and every row lies
// inside `file` (which must outlive the view's pointers). `view` is left alone otherwise.
Bmp24Fault read_bmp24(const PictureBytes& file, Bmp24Form form, Bmp24View* view);

// A new file of `width` x `height` pixels, rows bottom-up: the 54-byte header (resolution
// 3780 pixels per metre, 96 dpi) and rows whose bytes, padding included, the caller writes.
// Empty when the size is below 1 or the file would not fit the header's 32-bit sizes.
PictureBytes new_bmp24(int width, int height);

// Rewrites the four size fields of a header (file size, width, height, image size) for rows
// of `row_bytes` bytes directly after a 54-byte header; the other fields stay as they are.
void set_bmp24_size(char* header, std::int32_t width, std::int32_t height, qint64 row_bytes);

// 54-byte header (14 file + 40 information), no colour table, rows bottom-up, each padded to 4 bytes.
PictureBytes encode_bmp24(const QImage& image);
// The 54 bytes of headers that encode_bmp24 writes for a picture of that size; empty when no
// file of this form can hold it. Followed by the rows bottom-up, it is that file.
PictureBytes bmp24_header(int width, int height);
// One row of 0xAARRGGBB pixels as a file row: blue, green, red, then the padding to
// bmp24_row_bytes(width).
void encode_bmp24_row(const QRgb* src, int width, uchar* dst);
// Row `y` of a picture of any format as a file row (bmp24_row_bytes(width) bytes at `dst`), as
// encode_bmp24 writes it; pictures of Format_RGB888 and Format_Grayscale8 straight from their
// rows.
void encode_bmp24_row(const QImage& picture, int y, uchar* dst);

// The same file written to `path` as by overwrite_file, a band of rows at a time, without
// the whole file in memory: for the temporary file of a save. False when the write failed.
bool write_bmp24_file(const QString& path, const QImage& image);

// The largest picture the picture store takes, and so the largest page the window draws: at
// most this many pixels a side, and at most this many bytes as a picture of four bytes a
// pixel (an A4 page at 1200 dpi needs about 560 MB).
constexpr qint64 kMaxPictureSide = 100000;
constexpr qint64 kMaxPictureBytes = qint64(1) << 30;
constexpr bool picture_size_taken(qint64 width, qint64 height) {
    return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height * 4 <= kMaxPictureBytes;
}
// The largest uncompressed 24-bit BMP file of a picture the store takes: each row holds three
// bytes a pixel and at most three of padding.
constexpr qint64 kMaxPictureFileBytes = 54 + 3 * (kMaxPictureBytes / 4) + 3 * kMaxPictureSide;

// Whether `file` is a BMP file of a kind that read_bmp24 leaves to the general readers (1, 4,
// 8, 16 or 32 bits a pixel, uncompressed or with bit masks, or 24 bits under the short OS/2
// header) and that holds every byte of its rows where the general reader looks for them
// (never before the end of its colour table or bit masks), so that this reader, which takes
// missing rows from whatever memory it was given, has nothing to make up. Run-length
// compressed files are not: where their rows end is known only by decoding them.
bool bmp_rows_complete(const PictureBytes& file);

// The picture store: a picture loaded from bytes or from a file for drawing; a null image
// when it does not decode. Pictures come back as Format_RGB32, every pixel decoded from the
// file: a BMP file that read_bmp24 refuses is refused (unless bmp_rows_complete holds for
// it), not guessed at by a more lenient reader; other formats go to Qt's readers.
QImage load_picture(const PictureBytes& bytes);
// The size of the picture in `bytes` as its file states it, without decoding the pixels: for
// a 24-bit BMP file only once every row it states is there. An empty size when the bytes are
// not a picture whose size can be read; a size outside picture_size_taken is given as it is.
QSize picture_size(const PictureBytes& bytes);

// The picture of an uncompressed 24-bit BMP file (Bmp24Form::any) shrunk to `size`, each
// pixel the mean of the block of pixels it covers (blocks cut at whole pixels), opaque;
// read straight from the file's rows, without the whole picture decoded. A null image when
// `file` is not such a file, or `size` is empty or larger than the picture either way, and
// when `stop` is set before the shrink is done (it is looked at between rows).
QImage shrink_bmp24(const PictureBytes& file, QSize size, const std::atomic<bool>* stop = nullptr);
// The same for a picture: the same pixels as its file would give.
QImage shrink_picture(const QImage& picture, QSize size, const std::atomic<bool>* stop = nullptr);

// Pages scanned at high resolutions exceed the picture readers' default allocation limit
// (an A4 page at 600 dpi needs about 140 MB); the program raises it once at start.
void allow_large_pictures();
// A picture file that someone chose: only a regular file of at most kMaxPictureFileBytes bytes
// is read (platform/file_read.h), then loaded as load_picture does.
QImage load_picture_file(const QString& path);

}  // namespace varudo
