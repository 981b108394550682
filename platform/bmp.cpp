#include "bmp.h"

#include <QBuffer>
#include <QImageReader>
#include <QSize>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "file_read.h"
#include "file_replace.h"
#include "large_pages.h"
#include "parallel.h"
#include "row_pixels.h"

namespace varudo {

namespace {
// Written byte by byte, so the result is little-endian on any processor and p needs no alignment:
// 54 becomes 36 00 00 00 in hexadecimal.
void put32(char* p, quint32 v) {
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
    p[2] = char((v >> 16) & 0xFF);
    p[3] = char((v >> 24) & 0xFF);
}
void put16(char* p, quint16 v) {
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}
// Each byte is widened before its shift; shifted as a plain int, a top byte of 128 or more would
// run into the sign bit.
quint32 get32(const uchar* p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }
quint16 get16(const uchar* p) { return quint16(p[0] | p[1] << 8); }

// The distance from one row to the next that the form gives; only asked once the fields
// before it have passed.
qint64 row_bytes_of(const Bmp24View& v, Bmp24Form form) {
    // A snapshot with image size 24 and height 2 has rows of 12 bytes; a remainder of the division
    // is dropped.
    return form == Bmp24Form::snapshot ? qint64(v.image_size) / v.height : bmp24_row_bytes64(v.width);
}

// Every input that is refused, in the order it is checked. `size` is the whole file's.
struct Bmp24Rule {
    Bmp24Fault fault;
    // The lambdas capture nothing, so they convert to plain function pointers and the table can be
    // constexpr.
    bool (*refuses)(const Bmp24View& v, Bmp24Form form, qint64 size);
};
constexpr bool snapshot(Bmp24Form form) { return form == Bmp24Form::snapshot; }
constexpr Bmp24Rule kBmp24Rules[] = {
    {Bmp24Fault::info_header,
     [](const Bmp24View& v, Bmp24Form form, qint64) { return snapshot(form) ? v.info_size != 40 : v.info_size < 40; }},
    {Bmp24Fault::pixel_offset,
     [](const Bmp24View& v, Bmp24Form form, qint64) {
         // Summed in 64 bits, since 14 added to a header size near the 32-bit limit would wrap to
         // a small number and pass.
         return snapshot(form) ? v.pixel_offset != 54 : qint64(v.pixel_offset) < 14 + qint64(v.info_size);
     }},
    {Bmp24Fault::planes, [](const Bmp24View& v, Bmp24Form, qint64) { return v.planes != 1; }},
    {Bmp24Fault::bit_depth, [](const Bmp24View& v, Bmp24Form, qint64) { return v.bits_per_pixel != 24; }},
    {Bmp24Fault::compressed, [](const Bmp24View& v, Bmp24Form, qint64) { return v.compression != 0; }},
    {Bmp24Fault::width, [](const Bmp24View& v, Bmp24Form, qint64) { return v.width < 1; }},
    {Bmp24Fault::height,
     [](const Bmp24View& v, Bmp24Form form, qint64) { return snapshot(form) ? v.height < 1 : v.height == 0; }},
    {Bmp24Fault::image_size,
     [](const Bmp24View& v, Bmp24Form form, qint64) {
         // The division by the height relies on the height rule standing earlier in the table. For
         // width 5 and height 2, an image size of 32 gives 16 bytes a row and passes; 28 gives 14,
         // less than the 15 needed.
         return snapshot(form) && (v.image_size < 1 || row_bytes_of(v, form) < 3 * qint64(v.width));
     }},
    {Bmp24Fault::rows_beyond_file,
     [](const Bmp24View& v, Bmp24Form form, qint64 size) {
         if (snapshot(form)) return qint64(v.image_size) > size - 54;
         // Divided rather than multiplied: a huge width times a huge height overflows.
         const qint64 rows = v.height < 0 ? -qint64(v.height) : qint64(v.height);
         // With 86 bytes and the rows at 54 there is room for 32; at width 5 a row takes 16, so
         // two rows pass and three are refused. The padding of the last row must be present too.
         const qint64 room = size - qint64(v.pixel_offset);
         return room < 0 || rows > room / row_bytes_of(v, form);
     }},
};
}  // namespace

Bmp24Fault read_bmp24(const PictureBytes& file, Bmp24Form form, Bmp24View* view) {
    // The fixed fields end at byte 54, so this length check must come before any of them is read.
    if (file.size() < 54) return Bmp24Fault::too_short;
    const uchar* p = reinterpret_cast<const uchar*>(file.constData());
    if (p[0] != 'B' || p[1] != 'M') return Bmp24Fault::no_signature;
    Bmp24View v;
    v.file_size = get32(p + 2);
    v.pixel_offset = get32(p + 10);
    v.info_size = get32(p + 14);
    v.width = qint32(get32(p + 18));
    v.height = qint32(get32(p + 22));
    v.planes = get16(p + 26);
    v.bits_per_pixel = get16(p + 28);
    v.compression = get32(p + 30);
    v.image_size = qint32(get32(p + 34));
    v.x_resolution = qint32(get32(p + 38));
    v.y_resolution = qint32(get32(p + 42));
    v.colours_used = get32(p + 46);
    v.important_colours = get32(p + 50);
    // The first rule that refuses decides the answer, and the caller's view has not been touched
    // by then. Moving a rule changes the reported fault and may let a later rule divide by an
    // unchecked height.
    for (const Bmp24Rule& rule : kBmp24Rules) {
        if (rule.refuses(v, form, file.size())) return rule.fault;
    }
    // A height of -2 gives two rows stored top-down. The pointer set below leads into the file's
    // own bytes; nothing is copied.
    v.bottom_up = v.height > 0;
    v.rows = v.bottom_up ? qint64(v.height) : -qint64(v.height);
    v.row_bytes = row_bytes_of(v, form);
    v.pixels = p + v.pixel_offset;
    *view = v;
    return Bmp24Fault::none;
}

void set_bmp24_size(char* header, std::int32_t width, std::int32_t height, qint64 row_bytes) {
    // The product is formed in 64 bits but stored in 32, so new_bmp24 and bmp24_header test the
    // limit before calling. A 3 x 2 picture with 12-byte rows gets image size 24 and file size 78.
    const qint64 image_size = row_bytes * height;
    put32(header + 2, quint32(54 + image_size));
    put32(header + 18, quint32(width));
    put32(header + 22, quint32(height));
    put32(header + 34, quint32(image_size));
}

PictureBytes new_bmp24(int width, int height) {
    if (width < 1 || height < 1) return {};
    const qint64 row = bmp24_row_bytes64(width);
    // Dividing the limit avoids overflow in the test itself. At width 20000 a row is 60000 bytes,
    // so 35791 rows fit and 35792 do not.
    if (row > (0x7FFFFFFF - 54) / height) return {};
    PictureBytes out(qsizetype(54 + row * height), Qt::Uninitialized);
    char* p = out.data();
    // Only the header is cleared, which leaves the reserved, compression and colour-count fields
    // at 0; the rows stay uninitialized until the caller fills them.
    std::memset(p, 0, 54);
    p[0] = 'B';
    p[1] = 'M';
    put32(p + 10, 54);
    put32(p + 14, 40);
    put16(p + 26, 1);
    put16(p + 28, 24);
    put32(p + 38, 3780);  // 96 dpi in pixels per metre
    put32(p + 42, 3780);
    set_bmp24_size(p, width, height, row);
    return out;
}

namespace {

// ARGB32 may pass as it is because the row writers take only the three colour bytes; its alpha is
// dropped, not blended. Returning the source shares its pixels instead of copying them.
QImage as_rgb32(const QImage& source) {
    return source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
               ? source
               : source.convertToFormat(QImage::Format_RGB32);
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels a step: the unused byte of each dropped, twelve bytes out.
__attribute__((target("ssse3"))) int put_bmp24_pixels_ssse3(const QRgb* src, int w, uchar* dst) {
    // In memory a pixel already lies as blue, green, red, unused, so no reordering is needed. An
    // index of -1 yields a zero byte.
    const __m128i drop = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    // Each store writes 16 bytes, the last four of which the next step writes over; the
    // last step keeps them within the row's pixels.
    for (; x + 6 <= w; x += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * x), _mm_shuffle_epi8(px, drop));
    }
    // The caller finishes from this pixel on. At width 10 the steps start at 0 and 4, the last
    // store ends at byte 28 of 30, and pixels 8 and 9 are left.
    return x;
}
#endif

// One picture row as a file row: blue, green, red, then the padding zeroed.
void put_bmp24_row(const QRgb* src, int w, qint64 row_bytes, uchar* dst) {
    int start = 0;
#if defined(__x86_64__) || defined(__i386__)
    // Asked once per process. The fast routine is compiled for SSSE3 whatever the rest is built
    // for, so it must not run on a processor without it.
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) start = put_bmp24_pixels_ssse3(src, w, dst);
#endif
    dst += 3 * start;
    for (int x = start; x < w; ++x) {
        const QRgb c = src[x];
        dst[0] = uchar(qBlue(c));
        dst[1] = uchar(qGreen(c));
        dst[2] = uchar(qRed(c));
        dst += 3;
    }
    // At width 5 the pixels take 15 of 16 bytes and one is zeroed; at width 4 the length is 0.
    std::memset(dst, 0, size_t(row_bytes - 3 * qint64(w)));
}

}  // namespace

PictureBytes bmp24_header(int width, int height) {
    if (width < 1 || height < 1 || bmp24_row_bytes64(width) > (0x7FFFFFFF - 54) / height) return {};
    // A one-row file is built just for its header and the sizes are then rewritten, so the memory
    // for the full picture is never claimed.
    PictureBytes header = new_bmp24(width, 1).left(54);
    set_bmp24_size(header.data(), width, height, bmp24_row_bytes64(width));
    return header;
}

void encode_bmp24_row(const QRgb* src, int width, uchar* dst) {
    put_bmp24_row(src, width, bmp24_row_bytes64(width), dst);
}

namespace {
#if defined(__x86_64__) || defined(__i386__)
// Red, green, blue to blue, green, red, four pixels a step; returns where it stopped.
__attribute__((target("ssse3"))) int put_bmp24_from_rgb888_ssse3(const uchar* src, int w, uchar* dst) {
    const __m128i swap = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, -1, -1, -1, -1);
    int x = 0;
    // 16 bytes read and written from pixel x; the last four written are the next step's.
    for (; x + 6 <= w; x += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * x), _mm_shuffle_epi8(px, swap));
    }
    return x;
}

// Sixteen grey samples a step, each made blue, green and red.
__attribute__((target("ssse3"))) int put_bmp24_from_grey_ssse3(const uchar* src, int w, uchar* dst) {
    const __m128i a = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m128i b = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
    const __m128i c = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        __m128i* out = reinterpret_cast<__m128i*>(dst + 3 * x);
        _mm_storeu_si128(out, _mm_shuffle_epi8(g, a));
        _mm_storeu_si128(out + 1, _mm_shuffle_epi8(g, b));
        _mm_storeu_si128(out + 2, _mm_shuffle_epi8(g, c));
    }
    return x;
}
#endif
}  // namespace

void encode_bmp24_row(const QImage& picture, int y, uchar* dst) {
    const int w = picture.width();
    const uchar* src = picture.constScanLine(y);
    const qint64 row_bytes = bmp24_row_bytes64(w);
    switch (picture.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: put_bmp24_row(reinterpret_cast<const QRgb*>(src), w, row_bytes, dst); return;
    case QImage::Format_RGB888:
    case QImage::Format_Grayscale8: {
        const bool grey = picture.format() == QImage::Format_Grayscale8;
        int x = 0;
#if defined(__x86_64__) || defined(__i386__)
        static const bool ssse3 = __builtin_cpu_supports("ssse3");
        if (ssse3) x = grey ? put_bmp24_from_grey_ssse3(src, w, dst) : put_bmp24_from_rgb888_ssse3(src, w, dst);
#endif
        for (; x < w; ++x) {
            const uchar* p = grey ? src + x : src + 3 * x;
            dst[3 * x] = grey ? p[0] : p[2];
            dst[3 * x + 1] = grey ? p[0] : p[1];
            dst[3 * x + 2] = p[0];
        }
        std::memset(dst + 3 * qint64(w), 0, size_t(row_bytes - 3 * qint64(w)));
        return;
    }
    default: {
        const QImage row = picture.copy(0, y, w, 1).convertToFormat(QImage::Format_RGB32);
        put_bmp24_row(reinterpret_cast<const QRgb*>(row.constScanLine(0)), w, row_bytes, dst);
        return;
    }
    }
}

PictureBytes encode_bmp24(const QImage& source) {
    const QImage image = as_rgb32(source);
    const int w = image.width();
    const int h = image.height();
    PictureBytes out = new_bmp24(w, h);
    // A null picture has width 0 and ends here, as does one too large for the format.
    if (out.isEmpty()) return out;
    const qint64 row = bmp24_row_bytes64(w);
    char* p = out.data();
    prefer_large_pages(p, size_t(out.size()));
    // Picture row y lands in file row h - 1 - y, so with three rows the top one is written last in
    // the file. Each span fills its own file rows, and constScanLine does not detach the shared
    // image.
    run_row_spans(h, w, [&](qint64 first, qint64 end) {
        for (qint64 y = first; y < end; ++y) {
            put_bmp24_row(reinterpret_cast<const QRgb*>(image.constScanLine(int(y))), w, row,
                          reinterpret_cast<uchar*>(p + 54 + (h - 1 - y) * row));
        }
    });
    return out;
}

bool write_bmp24_file(const QString& path, const QImage& source) {
    const QImage image = as_rgb32(source);
    const int w = image.width();
    const int h = image.height();
    if (w < 1 || h < 1) return overwrite_file(path, encode_bmp24(image));
    const QByteArray header = bmp24_header(w, h);
    // A picture too large for the format is refused before the target file is touched.
    if (header.isEmpty()) return false;
    const qint64 row = bmp24_row_bytes64(w);
    // File rows (the bottom row first) in bands of about 1 MB; a page-sized file by several
    // writers side by side, as many as the process may use cores, up to 8.
    const int band_rows = int(std::clamp<qint64>((qint64(1) << 20) / row, 1, h));
    // A page of 2480 x 3508 has rows of 7440 bytes, hence bands of 140 rows and 26 bands. At four
    // bands or more per writer that makes 6 parts, if the cores allow. A row longer than 1 MB
    // still gets a band of one.
    const int parts = std::clamp((h + band_rows - 1) / band_rows / 4, 1, std::min(usable_cores(), 8));
    std::vector<int> next_row(static_cast<size_t>(parts));  // the part's next file row
    // Ten rows in three parts start at 0, 3 and 6. The same formula with part + 1 gives each end,
    // so the parts meet without gap or overlap.
    for (int i = 0; i < parts; ++i) next_row[size_t(i)] = int(qint64(h) * i / parts);
    std::vector<char> header_given(static_cast<size_t>(parts), 0);
    return overwrite_file_in_parts(path, 54 + row * h, parts, [&](int part, qint64* offset) -> QByteArray {
        // The header goes out as the first piece of part 0, before any of its rows, and does not
        // advance the row counter.
        if (part == 0 && !header_given[0]) {
            header_given[0] = 1;
            *offset = 0;
            return header;
        }
        const int end = int(qint64(h) * (part + 1) / parts);
        // A reference, so the position survives until the next call for this part; each part
        // touches only its own entry.
        int& first = next_row[size_t(part)];
        const int count = std::min(band_rows, end - first);
        if (count <= 0) return {};
        QByteArray band(qsizetype(row * count), Qt::Uninitialized);
        for (int i = 0; i < count; ++i) {
            const int y = h - 1 - (first + i);
            put_bmp24_row(reinterpret_cast<const QRgb*>(image.constScanLine(y)), w, row,
                          reinterpret_cast<uchar*>(band.data()) + qint64(i) * row);
        }
        *offset = 54 + qint64(first) * row;
        // Advanced last, because both the rows and the offset above are worked out from the old
        // value.
        first += count;
        return band;
    });
}

namespace {
// Uncompressed 24-bit BMP files (every scanned page and snapshot) are read directly, row by
// row. A null image when the picture is beyond what this reading takes.
QImage decode_bmp24(const Bmp24View& bmp) {
    if (!picture_size_taken(bmp.width, bmp.rows)) return {};
    QImage image(bmp.width, int(bmp.rows), QImage::Format_RGB32);
    if (image.isNull()) return {};
    uchar* pixels = image.bits();
    const qsizetype stride = image.bytesPerLine();
    prefer_large_pages(pixels, size_t(image.sizeInBytes()));
    run_row_spans(bmp.rows, bmp.width, [&](qint64 first, qint64 end) {
        for (qint64 y = first; y < end; ++y)
            three_byte_pixels(bmp.row_from_top(y), bmp.width, reinterpret_cast<QRgb*>(pixels + y * stride),
                              ByteOrder::blue_green_red);
    });
    return image;
}
}  // namespace

bool bmp_rows_complete(const PictureBytes& file) {
    if (file.size() < 26 || file[0] != 'B' || file[1] != 'M') return false;
    const uchar* p = reinterpret_cast<const uchar*>(file.constData());
    const quint32 offset = get32(p + 10);
    const quint32 info = get32(p + 14);
    qint64 width = 0, height = 0;
    int planes = 0, bits = 0;
    quint32 compression = 0, colours_used = 0;
    if (info == 12) {  // OS/2: 16-bit sizes, no compression
        width = get16(p + 18);
        height = get16(p + 20);
        planes = get16(p + 22);
        bits = get16(p + 24);
    } else if ((info == 40 || info == 64 || info == 108 || info == 124) && file.size() >= 54) {
        // The general reader takes only these header sizes as such; any other it reads with
        // the short header's fields, so that the two would not agree on what the file holds.
        width = qint32(get32(p + 18));
        height = qint32(get32(p + 22));
        planes = get16(p + 26);
        bits = get16(p + 28);
        compression = get32(p + 30);
        colours_used = get32(p + 46);
        if (bits == 24) return false;  // read_bmp24's alone
    } else {
        return false;
    }
    if (planes != 1 || width < 1 || height == 0 || qint64(offset) < 14 + qint64(info)) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    const bool masks = compression == 3 && (bits == 16 || bits == 32);
    if (compression != 0 && !masks) return false;
    // The general reader reads the colour table or the masks that follow a header shorter
    // than the long ones, then starts the rows where the file says only if that lies beyond
    // them: rows said to start earlier are read from there on.
    qint64 rows_start = 14 + qint64(info);
    if (bits <= 8) {
        const qint64 colours = colours_used != 0 ? colours_used : qint64(1) << bits;
        if (colours > 256) return false;
        rows_start += colours * (info == 12 ? 3 : 4);
    } else if (masks && info < 108) {
        rows_start += 12;
    }
    rows_start = std::max(rows_start, qint64(offset));
    const qint64 rows = height < 0 ? -height : height;
    const qint64 row_bytes = (width * bits + 31) / 32 * 4;
    const qint64 room = file.size() - rows_start;
    return room >= 0 && rows <= room / row_bytes;
}

namespace {
// Whether Qt's GIF reader draws the first frame of `gif` from colours it has read. A first
// frame smaller than the picture has the rest filled with the background (or transparent)
// colour first, and where the frame brings a colour table of its own the reader takes that
// colour from the frame's table before it has read it, so that heap contents fill the
// picture. Such files are refused; the blocks before the first frame are walked as the
// reader walks them, and a file that ends or stops making sense first is left to the reader.
bool gif_first_frame_defined(const PictureBytes& gif) {
    const auto* p = reinterpret_cast<const uchar*>(gif.constData());
    const qsizetype n = gif.size();
    if (n < 13) return true;
    const auto word = [p](qsizetype at) { return int(p[at]) | int(p[at + 1]) << 8; };
    const int screen_width = word(6), screen_height = word(8);
    qsizetype at = 13;
    if (p[10] & 0x80) at += 3 * (qsizetype(2) << (p[10] & 7));
    while (at < n && p[at] == 0x21) {  // extensions, each label then sub-blocks to an empty one
        at += 2;
        while (at < n && p[at] != 0) at += 1 + p[at];
        ++at;
    }
    if (at + 10 > n || p[at] != 0x2C) return true;
    const bool own_colours = p[at + 9] & 0x80;
    const bool whole =
        word(at + 1) == 0 && word(at + 3) == 0 && word(at + 5) >= screen_width && word(at + 7) >= screen_height;
    return !own_colours || whole;
}
}  // namespace

QImage load_picture(const PictureBytes& bytes) {
    if (bytes.startsWith("GIF8") && !gif_first_frame_defined(bytes)) return {};
    if (bytes.startsWith("BM")) {
        Bmp24View bmp;
        if (read_bmp24(bytes, Bmp24Form::any, &bmp) == Bmp24Fault::none) {
            // Beyond the direct reading's limits the general reader tries; it finds every row.
            if (QImage fast = decode_bmp24(bmp); !fast.isNull()) return fast;
        } else if (!bmp_rows_complete(bytes)) {
            return {};
        }
    }
    QImage image;
    if (bytes.isEmpty() || !image.loadFromData(bytes)) return {};
    return image.convertToFormat(QImage::Format_RGB32);
}

QSize picture_size(const PictureBytes& bytes) {
    Bmp24View bmp;
    if (read_bmp24(bytes, Bmp24Form::any, &bmp) == Bmp24Fault::none) return QSize(bmp.width, int(bmp.rows));
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    return size.isValid() ? size : QSize();
}

namespace {
// sums[k] += bytes[k] for k in [0, n).
void add_bytes(const uchar* bytes, qint64 n, quint32* sums) {
    qint64 k = 0;
#if defined(__x86_64__) || defined(__i386__)
    const __m128i zero = _mm_setzero_si128();
    // Interleaving with zero widens the bytes to 16 and then 32 bits, so sixteen bytes feed four
    // groups of four sums in their original order.
    for (; k + 16 <= n; k += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
        const __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
        __m128i* s = reinterpret_cast<__m128i*>(sums + k);
        _mm_storeu_si128(s, _mm_add_epi32(_mm_loadu_si128(s), _mm_unpacklo_epi16(lo, zero)));
        _mm_storeu_si128(s + 1, _mm_add_epi32(_mm_loadu_si128(s + 1), _mm_unpackhi_epi16(lo, zero)));
        _mm_storeu_si128(s + 2, _mm_add_epi32(_mm_loadu_si128(s + 2), _mm_unpacklo_epi16(hi, zero)));
        _mm_storeu_si128(s + 3, _mm_add_epi32(_mm_loadu_si128(s + 3), _mm_unpackhi_epi16(hi, zero)));
    }
#endif
    for (; k < n; ++k) sums[k] += bytes[k];
}
}  // namespace

namespace {
// Rows [0, rows) of `width` pixels of `bpp` bytes each, row y at row_at(y), shrunk to `size`
// as shrink_bmp24 does. A pixel's red, green and blue are its bytes `r`, `g` and `b` (file rows
// and 32-bit pixels hold blue first, RGB888 rows red first, grey rows the one byte for all three).
template <int bpp, int r, int g, int b, class RowAt>
QImage shrink_rows(int width, qint64 rows, RowAt row_at, QSize size, const std::atomic<bool>* stop) {
    static_assert(r < bpp && g < bpp && b < bpp);
    const int tw = size.width(), th = size.height();
    if (tw < 1 || th < 1 || tw > width || th > rows) return {};
    QImage out(tw, th, QImage::Format_RGB32);
    if (out.isNull()) return {};
    // Output column i covers the picture's columns [first[i], first[i + 1]).
    std::vector<int> first(size_t(tw) + 1);
    for (int i = 0; i <= tw; ++i) first[size_t(i)] = int(qint64(width) * i / tw);
    const qint64 bytes = qint64(width) * bpp;
    run_row_spans(th, width * (rows / th), [&](qint64 from, qint64 to) {
        // The rows of one output row added up byte by byte, then each block's columns.
        std::vector<quint32> column_sums(static_cast<size_t>(bytes));
        for (qint64 j = from; j < to; ++j) {
            if (stop && stop->load(std::memory_order_relaxed)) return;
            const qint64 y0 = rows * j / th, y1 = rows * (j + 1) / th;
            std::fill(column_sums.begin(), column_sums.end(), 0u);
            quint32* sums = column_sums.data();
            for (qint64 y = y0; y < y1; ++y) add_bytes(row_at(y), bytes, sums);
            QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(int(j)));
            for (int i = 0; i < tw; ++i) {
                quint64 red = 0, green = 0, blue = 0;
                for (int x = first[size_t(i)]; x < first[size_t(i) + 1]; ++x) {
                    red += sums[bpp * x + r];
                    green += sums[bpp * x + g];
                    blue += sums[bpp * x + b];
                }
                const quint64 n = quint64(first[size_t(i) + 1] - first[size_t(i)]) * quint64(y1 - y0);
                dst[i] = qRgb(int((red + n / 2) / n), int((green + n / 2) / n), int((blue + n / 2) / n));
            }
        }
    });
    if (stop && stop->load()) return {};
    return out;
}
}  // namespace

QImage shrink_bmp24(const PictureBytes& file, QSize size, const std::atomic<bool>* stop) {
    Bmp24View bmp;
    if (read_bmp24(file, Bmp24Form::any, &bmp) != Bmp24Fault::none) return {};
    return shrink_rows<3, 2, 1, 0>(
        bmp.width, bmp.rows, [&bmp](qint64 y) { return bmp.row_from_top(y); }, size, stop);
}

QImage shrink_picture(const QImage& picture, QSize size, const std::atomic<bool>* stop) {
    if (picture.isNull()) return {};
    // A scanned page comes in the device's own form; its rows are read as they are rather
    // than converted whole first (a pass over every pixel and a second page in memory).
    const auto row_of = [](const QImage& image) { return [&image](qint64 y) { return image.constScanLine(int(y)); }; };
    switch (picture.format()) {
    case QImage::Format_RGB888:
        return shrink_rows<3, 0, 1, 2>(picture.width(), picture.height(), row_of(picture), size, stop);
    case QImage::Format_Grayscale8:
        return shrink_rows<1, 0, 0, 0>(picture.width(), picture.height(), row_of(picture), size, stop);
    default: {
        const QImage image = as_rgb32(picture);
        return shrink_rows<4, 2, 1, 0>(image.width(), image.height(), row_of(image), size, stop);
    }
    }
}

void allow_large_pictures() { QImageReader::setAllocationLimit(int(kMaxPictureBytes >> 20)); }

QImage load_picture_file(const QString& path) {
    PictureBytes bytes;
    if (read_regular_file(path, kMaxPictureFileBytes, &bytes) != FileRead::ok) return {};
    return load_picture(bytes);
}

}  // namespace varudo
