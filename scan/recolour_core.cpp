#include "scan/recolour_core.h"

#include "platform/bmp.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>


#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VARUDO_X86 1
#endif

namespace varudo {

namespace {

// The picture's pixel layout 0xAARRGGBB of the colour 0x00BBGGRR, opaque.
constexpr QRgb opaque_rgb(Colour c) {
    return 0xFF000000u | (QRgb(red_of(c)) << 16) | (QRgb(green_of(c)) << 8) | QRgb(blue_of(c));
}

// No distance exceeds 765, so a larger tolerance means the same; clamping keeps tol + 1 in range.
int clamp_tolerance(int tolerance) { return std::min(tolerance, 765); }

bool close_distance(int d, int tol) { return d > 0 && d <= tol; }

#ifdef VARUDO_X86
// The distances of four RGB32 pixels (high bytes cleared) to the target: 16-bit halves of
// each lane hold blue + green and red + 0, which are then added.
inline __m128i distances4(__m128i rgb, __m128i target_rgb) {
    const __m128i byte_pairs = _mm_set1_epi32(0x00FF00FF);
    const __m128i diff = _mm_or_si128(_mm_subs_epu8(rgb, target_rgb), _mm_subs_epu8(target_rgb, rgb));
    const __m128i halves =
        _mm_add_epi16(_mm_and_si128(diff, byte_pairs), _mm_and_si128(_mm_srli_epi16(diff, 8), byte_pairs));
    return _mm_add_epi32(_mm_and_si128(halves, _mm_set1_epi32(0xFFFF)), _mm_srli_epi32(halves, 16));
}

// All ones in the lanes whose distance d has 0 < d <= tol.
inline __m128i close4(__m128i d, __m128i limit) {
    return _mm_and_si128(_mm_cmpgt_epi32(d, _mm_setzero_si128()), _mm_cmpgt_epi32(limit, d));
}

// Four 24-bit pixels at a time: spread to 32-bit lanes, compared, and the mask narrowed
// back onto their twelve bytes. Each step reads 16 bytes and writes 12.
__attribute__((target("ssse3"))) int recolour_bgr_ssse3(const uchar* from, uchar* to, int count, QRgb t, int tol) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i narrow = _mm_setr_epi8(0, 0, 0, 4, 4, 4, 8, 8, 8, 12, 12, 12, -1, -1, -1, -1);
    const __m128i target_rgb = _mm_set1_epi32(int(t & 0xFFFFFF));
    const __m128i target_bytes =
        _mm_shuffle_epi8(target_rgb, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    const __m128i limit = _mm_set1_epi32(tol + 1);
    int i = 0;
    for (; i + 6 <= count; i += 4) {  // 16 bytes readable from pixel i
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i * 3));
        const __m128i close = close4(distances4(_mm_shuffle_epi8(bytes, spread), target_rgb), limit);
        const __m128i mask = _mm_shuffle_epi8(close, narrow);
        const __m128i out = _mm_or_si128(_mm_and_si128(mask, target_bytes), _mm_andnot_si128(mask, bytes));
        alignas(16) uchar lanes[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), out);
        std::memcpy(to + i * 3, lanes, 12);
    }
    return i;
}

bool has_ssse3() {
    static const bool yes = __builtin_cpu_supports("ssse3");
    return yes;
}
#endif

}  // namespace

int colour_distance(Colour a, Colour b) {
    return std::abs(red_of(a) - red_of(b)) + std::abs(green_of(a) - green_of(b)) +
           std::abs(blue_of(a) - blue_of(b));
}

bool colours_close(Colour a, Colour b, int tolerance) { return close_distance(colour_distance(a, b), tolerance); }

void recolour_row(QRgb* pixels, int count, Colour target, int tolerance) {
    if (tolerance <= 0 || count <= 0) return;
    const int tol = clamp_tolerance(tolerance);
    const QRgb t = opaque_rgb(target);
    int i = 0;
#ifdef VARUDO_X86
    // Four pixels at a time, each stored again: the pixel itself or the target.
    const __m128i target_v = _mm_set1_epi32(int(t));
    const __m128i rgb_mask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i target_rgb = _mm_and_si128(target_v, rgb_mask);
    const __m128i limit = _mm_set1_epi32(tol + 1);
    for (; i + 4 <= count; i += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(pixels + i);
        const __m128i px = _mm_loadu_si128(at);
        const __m128i close = close4(distances4(_mm_and_si128(px, rgb_mask), target_rgb), limit);
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(close, target_v), _mm_andnot_si128(close, px)));
    }
#endif
    for (; i < count; ++i) {
        const QRgb p = pixels[i];
        const int d = std::abs(qRed(p) - qRed(t)) + std::abs(qGreen(p) - qGreen(t)) + std::abs(qBlue(p) - qBlue(t));
        if (close_distance(d, tol)) pixels[i] = t;
    }
}

void recolour_columns(QImage& image, int first, int last, Colour target, int tolerance) {
    if (image.isNull() || image.format() != QImage::Format_RGB32) return;
    first = std::max(first, 0);
    last = std::min(last, image.width());
    if (first >= last) return;
    for (int y = 0; y < image.height(); ++y) {
        recolour_row(reinterpret_cast<QRgb*>(image.scanLine(y)) + first, last - first, target, tolerance);
    }
}

void recolour_bgr_row(const uchar* from, uchar* to, int count, Colour target, int tolerance) {
    if (count <= 0) return;
    if (tolerance <= 0) {
        if (from != to) std::memcpy(to, from, size_t(count) * 3);
        return;
    }
    const int tol = clamp_tolerance(tolerance);
    const QRgb t = opaque_rgb(target);
    const int tb = qBlue(t), tg = qGreen(t), tr = qRed(t);
    int i = 0;
#ifdef VARUDO_X86
    if (has_ssse3()) i = recolour_bgr_ssse3(from, to, count, t, tol);
#endif
    for (; i < count; ++i) {
        const uchar* p = from + i * 3;
        uchar* q = to + i * 3;
        const bool close = close_distance(std::abs(p[0] - tb) + std::abs(p[1] - tg) + std::abs(p[2] - tr), tol);
        q[0] = close ? uchar(tb) : p[0];
        q[1] = close ? uchar(tg) : p[1];
        q[2] = close ? uchar(tr) : p[2];
    }
}

int bmp24_width(const PictureBytes& bmp) {
    Bmp24View view;
    return read_bmp24(bmp, Bmp24Form::any, &view) == Bmp24Fault::none ? view.width : 0;
}

bool recolour_bmp24(const PictureBytes& bmp, PictureBytes* out, Colour target, int tolerance) {
    // Rows run bottom-up, or top-down with a negative height; either way each is recoloured alike.
    Bmp24View layout;
    if (read_bmp24(bmp, Bmp24Form::any, &layout) != Bmp24Fault::none) return false;
    const qint64 pixels_at = qint64(layout.pixel_offset);
    // One pass that reads the file and writes the new one: the header and anything after
    // the rows copied, each row recoloured on its way across, its padding copied.
    PictureBytes result(bmp.size(), Qt::Uninitialized);
    const char* src = bmp.constData();
    char* dst = result.data();
    std::memcpy(dst, src, size_t(pixels_at));
    const qint64 pixel_bytes = qint64(layout.width) * 3;
    for (qint64 y = 0; y < layout.rows; ++y) {
        const qint64 at = pixels_at + qint64(y) * layout.row_bytes;
        recolour_bgr_row(reinterpret_cast<const uchar*>(src + at), reinterpret_cast<uchar*>(dst + at), layout.width,
                         target, tolerance);
        std::memcpy(dst + at + pixel_bytes, src + at + pixel_bytes, size_t(layout.row_bytes - pixel_bytes));
    }
    const qint64 end = pixels_at + qint64(layout.rows) * layout.row_bytes;
    std::memcpy(dst + end, src + end, size_t(bmp.size() - end));
    *out = std::move(result);
    return true;
}

QString progress_caption(int column, int width) {
    if (width <= 0) return QStringLiteral("0%");
    // round(column / width, 2) * 100, in whole numbers: (200 c + w) / 2w rounds a half up.
    const qint64 percent = (200 * qint64(column) + width) / (2 * qint64(width));
    return QString::number(percent) + QLatin1Char('%');
}

}  // namespace varudo
