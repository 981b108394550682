#include "scan/recolour_core.h"

#include "platform/bmp.h"
#include "platform/large_pages.h"

#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

// No distance exceeds kLargestColourDistance, so a larger tolerance means the same; clamping
// keeps tol + 1 in range.
int clamp_tolerance(int tolerance) { return std::min(tolerance, kLargestColourDistance); }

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

// Four 24-bit pixels (the low twelve of 16 bytes): spread to 32-bit lanes, compared, and the
// mask narrowed back onto their twelve bytes. The four high bytes of the result are 0.
__attribute__((target("ssse3"))) inline __m128i recolour12(__m128i bytes, __m128i target_rgb, __m128i target_bytes,
                                                           __m128i limit) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i narrow = _mm_setr_epi8(0, 0, 0, 4, 4, 4, 8, 8, 8, 12, 12, 12, -1, -1, -1, -1);
    const __m128i low12 = _mm_setr_epi32(-1, -1, -1, 0);
    const __m128i close = close4(distances4(_mm_shuffle_epi8(bytes, spread), target_rgb), limit);
    const __m128i mask = _mm_shuffle_epi8(close, narrow);
    return _mm_or_si128(_mm_and_si128(mask, target_bytes), _mm_andnot_si128(mask, _mm_and_si128(bytes, low12)));
}

// Four 12-byte groups (their high four bytes 0) as three aligned 16-byte stores; with
// `stream` they bypass the cache.
__attribute__((target("ssse3"))) inline void store48(__m128i* at, __m128i g0, __m128i g1, __m128i g2, __m128i g3,
                                                     bool stream) {
    const __m128i r0 = _mm_or_si128(g0, _mm_slli_si128(g1, 12));
    const __m128i r1 = _mm_or_si128(_mm_srli_si128(g1, 4), _mm_slli_si128(g2, 8));
    const __m128i r2 = _mm_or_si128(_mm_srli_si128(g2, 8), _mm_slli_si128(g3, 4));
    if (stream) {
        _mm_stream_si128(at, r0);
        _mm_stream_si128(at + 1, r1);
        _mm_stream_si128(at + 2, r2);
    } else {
        _mm_store_si128(at, r0);
        _mm_store_si128(at + 1, r1);
        _mm_store_si128(at + 2, r2);
    }
}

// The row from pixel `i` on, as far as whole steps go; returns where it stopped. Sixteen
// pixels make three aligned 16-byte stores; with `stream` they bypass the cache, for
// outputs too large for it, which then cost no read of the memory they overwrite.
__attribute__((target("ssse3"))) int recolour_bgr_ssse3(const uchar* from, uchar* to, int i, int count, QRgb t, int tol,
                                                        bool stream) {
    const __m128i target_rgb = _mm_set1_epi32(int(t & 0xFFFFFF));
    const __m128i target_bytes =
        _mm_shuffle_epi8(target_rgb, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    const __m128i limit = _mm_set1_epi32(tol + 1);
    const auto load = [from](int pixel) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + pixel * 3)); };
    for (; i + 18 <= count; i += 16) {  // 52 bytes readable from pixel i
        const __m128i g0 = recolour12(load(i), target_rgb, target_bytes, limit);
        const __m128i g1 = recolour12(load(i + 4), target_rgb, target_bytes, limit);
        const __m128i g2 = recolour12(load(i + 8), target_rgb, target_bytes, limit);
        const __m128i g3 = recolour12(load(i + 12), target_rgb, target_bytes, limit);
        store48(reinterpret_cast<__m128i*>(to + i * 3), g0, g1, g2, g3, stream);
    }
    for (; i + 6 <= count; i += 4) {  // 16 bytes readable from pixel i
        alignas(16) uchar lanes[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), recolour12(load(i), target_rgb, target_bytes, limit));
        std::memcpy(to + i * 3, lanes, 12);
    }
    return i;
}

// Eight pixels at a time: four from each of two 12-byte groups, one in each 128-bit lane.
// The sum of the three differences comes from two multiply-adds; a pixel equal to the
// target counts as close here, since writing the target over it changes nothing. The high
// four bytes of each lane's result are 0.
__attribute__((target("avx2"))) inline __m256i recolour24(const uchar* from, __m256i target_rgb, __m256i target_bytes,
                                                          __m256i limit) {
    const __m256i bytes =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 12)), 1);
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                                            -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i narrow = _mm256_setr_epi8(0, 0, 0, 4, 4, 4, 8, 8, 8, 12, 12, 12, -1, -1, -1, -1, 0, 0, 0, 4, 4, 4, 8,
                                            8, 8, 12, 12, 12, -1, -1, -1, -1);
    const __m256i low12 = _mm256_setr_epi32(-1, -1, -1, 0, -1, -1, -1, 0);
    const __m256i px = _mm256_shuffle_epi8(bytes, spread);
    const __m256i diff = _mm256_or_si256(_mm256_subs_epu8(px, target_rgb), _mm256_subs_epu8(target_rgb, px));
    const __m256i d = _mm256_madd_epi16(_mm256_maddubs_epi16(diff, _mm256_set1_epi8(1)), _mm256_set1_epi16(1));
    const __m256i mask = _mm256_shuffle_epi8(_mm256_cmpgt_epi32(limit, d), narrow);
    return _mm256_and_si256(_mm256_blendv_epi8(bytes, target_bytes, mask), low12);
}

// As recolour_bgr_ssse3, sixteen pixels a step.
__attribute__((target("avx2"))) int recolour_bgr_avx2(const uchar* from, uchar* to, int i, int count, QRgb t, int tol,
                                                      bool stream) {
    const __m256i target_rgb = _mm256_set1_epi32(int(t & 0xFFFFFF));
    const __m256i target_bytes =
        _mm256_shuffle_epi8(target_rgb, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1,
                                                         2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    const __m256i limit = _mm256_set1_epi32(tol + 1);
    for (; i + 18 <= count; i += 16) {  // 52 bytes readable from pixel i
        if (stream) _mm_prefetch(reinterpret_cast<const char*>(from + i * 3 + 2048), _MM_HINT_NTA);
        const __m256i a = recolour24(from + i * 3, target_rgb, target_bytes, limit);
        const __m256i b = recolour24(from + i * 3 + 24, target_rgb, target_bytes, limit);
        const __m128i g0 = _mm256_castsi256_si128(a), g1 = _mm256_extracti128_si256(a, 1);
        const __m128i g2 = _mm256_castsi256_si128(b), g3 = _mm256_extracti128_si256(b, 1);
        store48(reinterpret_cast<__m128i*>(to + i * 3), g0, g1, g2, g3, stream);
    }
    return i;
}

// The differences of 64 bytes to 64 others.
__attribute__((target("avx512f,avx512bw"))) inline __m512i difference64(__m512i a, __m512i b) {
    return _mm512_or_si512(_mm512_subs_epu8(a, b), _mm512_subs_epu8(b, a));
}

// Block b of the 64-pixel steps below begins b bytes into a pixel (64 = 1 modulo 3): its
// byte j holds channel (b + j) modulo 3, and pixels start at the bytes where that is 0.
struct BlockLayout {
    alignas(64) uchar channel[3][64];
    quint64 starts[3];
};

constexpr BlockLayout block_layout() {
    BlockLayout layout{};
    for (int b = 0; b < 3; ++b) {
        for (int j = 0; j < 64; ++j) {
            layout.channel[b][j] = uchar((b + j) % 3);
            if ((b + j) % 3 == 0) layout.starts[b] |= quint64(1) << j;
        }
    }
    return layout;
}

constexpr BlockLayout kBlockLayout = block_layout();

// One 64-byte block B of a step: at the first byte of every pixel that starts in it, the
// sum of the three differences, read from the block and from the block one and two bytes
// further on, added in saturating bytes (so only tolerances below 255 come here); the
// bytes of the close pixels take the target's, and so do the first bytes of a close pixel
// that started in the block before (`carry`). Returns the carry for the next block: pixels
// starting at byte 62 or 63 go on into it. The block is read before it is stored.
template <int B>
__attribute__((target("avx512f,avx512bw"))) inline quint64 recolour_block64(const uchar* s, uchar* d,
                                                                            const __m512i* target, __m512i limit,
                                                                            quint64 carry, bool stream) {
    const __m512i r0 = _mm512_loadu_si512(s);
    const __m512i r1 = _mm512_loadu_si512(s + 1);
    const __m512i r2 = _mm512_loadu_si512(s + 2);
    const __m512i sum =
        _mm512_adds_epu8(_mm512_adds_epu8(difference64(r0, target[B]), difference64(r1, target[(B + 1) % 3])),
                         difference64(r2, target[(B + 2) % 3]));
    const quint64 close = _mm512_mask_cmple_epu8_mask(kBlockLayout.starts[B], sum, limit);
    const __m512i out = _mm512_mask_mov_epi8(r0, __mmask64(close | close << 1 | close << 2 | carry), target[B]);
    if (stream) {
        _mm512_stream_si512(reinterpret_cast<__m512i*>(d), out);
    } else {
        _mm512_storeu_si512(d, out);
    }
    return close >> 62 | close >> 63;
}

// Sixty-four pixels a step, as three 64-byte blocks, from a pixel `i` whose output lies on
// a 64-byte boundary, as far as whole steps go with two more bytes readable after each;
// returns where it stopped. A step of 192 bytes ends where a pixel does. Each block is read
// ahead of its store, so the output may be the input itself.
__attribute__((target("avx512f,avx512bw"))) int recolour_bgr_avx512(const uchar* from, uchar* to, int i, int count,
                                                                    QRgb t, int tol, bool stream) {
    const __m512i channels = _mm512_set4_epi32(0, 0, 0, int(t & 0xFFFFFF));  // blue, green, red in each lane
    const __m512i target[3] = {
        _mm512_shuffle_epi8(channels, _mm512_load_si512(kBlockLayout.channel[0])),
        _mm512_shuffle_epi8(channels, _mm512_load_si512(kBlockLayout.channel[1])),
        _mm512_shuffle_epi8(channels, _mm512_load_si512(kBlockLayout.channel[2])),
    };
    const __m512i limit = _mm512_set1_epi8(char(tol));
    for (; i + 65 <= count; i += 64) {  // 194 bytes readable from pixel i
        const uchar* s = from + qsizetype(i) * 3;
        uchar* d = to + qsizetype(i) * 3;
        quint64 carry = recolour_block64<0>(s, d, target, limit, 0, stream);
        carry = recolour_block64<1>(s + 64, d + 64, target, limit, carry, stream);
        recolour_block64<2>(s + 128, d + 128, target, limit, carry, stream);
    }
    return i;
}

#endif

// The size of the last-level cache: a page larger than that is written past it.
qint64 cache_bytes() {
    static const qint64 bytes = [] {
        const long l3 = sysconf(_SC_LEVEL3_CACHE_SIZE);
        return l3 > 0 ? qint64(l3) : qint64(32) << 20;
    }();
    return bytes;
}

// The pixels of one row with the kernel given and those below it; `stream` as in
// recolour_bgr_ssse3.
void recolour_bgr_pixels(const uchar* from, uchar* to, int count, Colour target, int tolerance, bool stream,
                         RecolourKernel kernel) {
    if (count <= 0) return;
    if (tolerance <= 0) {
        if (from != to) std::memcpy(to, from, size_t(count) * 3);
        return;
    }
    const int tol = clamp_tolerance(tolerance);
    const QRgb t = opaque_rgb(target);
    const int tb = qBlue(t), tg = qGreen(t), tr = qRed(t);
    const auto one = [&](int i) {
        const uchar* p = from + i * 3;
        uchar* q = to + i * 3;
        const bool close = close_distance(std::abs(p[0] - tb) + std::abs(p[1] - tg) + std::abs(p[2] - tr), tol);
        q[0] = close ? uchar(tb) : p[0];
        q[1] = close ? uchar(tg) : p[1];
        q[2] = close ? uchar(tr) : p[2];
    };
    int i = 0;
#ifdef VARUDO_X86
    kernel = std::min(kernel, widest_recolour_kernel());
    if (kernel >= RecolourKernel::ssse3) {
        // Up to 15 pixels one by one, until the output lies on a 16-byte boundary.
        const int head = std::min(count, int((16 - (reinterpret_cast<std::uintptr_t>(to) & 15)) * 11 % 16));
        for (; i < head; ++i) one(i);
        if (kernel >= RecolourKernel::avx2) {
            if (kernel >= RecolourKernel::avx512 && tol < 255) {
                // Up to three steps of sixteen pixels, until the output lies on a 64-byte
                // boundary (each step moves it on by 48 bytes).
                const int misaligned = int((reinterpret_cast<std::uintptr_t>(to) + std::uintptr_t(i) * 3) & 63);
                i = recolour_bgr_avx2(from, to, i, std::min(count, i + misaligned / 16 * 16 + 2), t, tol, stream);
                if (((reinterpret_cast<std::uintptr_t>(to) + std::uintptr_t(i) * 3) & 63) == 0)
                    i = recolour_bgr_avx512(from, to, i, count, t, tol, stream);
            }
            i = recolour_bgr_avx2(from, to, i, count, t, tol, stream);
        }
        i = recolour_bgr_ssse3(from, to, i, count, t, tol, stream);
    }
#endif
    for (; i < count; ++i) one(i);
}

}  // namespace

RecolourKernel widest_recolour_kernel() {
#ifdef VARUDO_X86
    static const RecolourKernel widest = [] {
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return RecolourKernel::avx512;
        if (__builtin_cpu_supports("avx2")) return RecolourKernel::avx2;
        if (__builtin_cpu_supports("ssse3")) return RecolourKernel::ssse3;
        return RecolourKernel::plain;
    }();
    return widest;
#else
    return RecolourKernel::plain;
#endif
}

const char* recolour_kernel_name(RecolourKernel kernel) {
    switch (kernel) {
    case RecolourKernel::plain: return "plain";
    case RecolourKernel::ssse3: return "ssse3";
    case RecolourKernel::avx2: return "avx2";
    case RecolourKernel::avx512: return "avx512bw";
    }
    return "?";
}

int colour_distance(Colour a, Colour b) {
    return std::abs(red_of(a) - red_of(b)) + std::abs(green_of(a) - green_of(b)) + std::abs(blue_of(a) - blue_of(b));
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

void recolour_bgr_row(const uchar* from, uchar* to, int count, Colour target, int tolerance, RecolourKernel kernel) {
    recolour_bgr_pixels(from, to, count, target, tolerance, false, kernel);
}

int bmp24_width(const PictureBytes& bmp) {
    Bmp24View view;
    return read_bmp24(bmp, Bmp24Form::any, &view) == Bmp24Fault::none ? view.width : 0;
}

bool recolour_bmp24(const PictureBytes& bmp, PictureBytes* out, Colour target, int tolerance, RecolourKernel kernel) {
    // Rows run bottom-up, or top-down with a negative height; either way each is recoloured alike.
    Bmp24View layout;
    if (read_bmp24(bmp, Bmp24Form::any, &layout) != Bmp24Fault::none) return false;
    const qint64 pixels_at = qint64(layout.pixel_offset);
    // One pass that reads the file and writes the new one: the header and anything after
    // the rows copied, each row recoloured on its way across, its padding copied.
    // A page's output is as large as the page (104 MB at 600 dpi): an output of that size that
    // nothing else holds is written over, which spares a fresh allocation and its page
    // faults on every call.
    const bool reuse = out->size() == bmp.size() && out->isDetached() && out->constData() != bmp.constData();
    PictureBytes result = reuse ? std::move(*out) : PictureBytes(bmp.size(), Qt::Uninitialized);
    // A page-sized output in large pages: the pass writes it in one sweep, which on small
    // pages spends much of its time on address look-ups.
    if (!reuse) prefer_large_pages(result.data(), size_t(result.size()));
    const char* src = bmp.constData();
    char* dst = result.data();
    std::memcpy(dst, src, size_t(pixels_at));
    const qint64 pixel_bytes = qint64(layout.width) * 3;
    // Page and output together larger than the cache: the output would only push the page
    // out of it, so it goes past.
    const bool stream = 2 * bmp.size() > cache_bytes();
    if (layout.row_bytes == pixel_bytes) {
        // Rows without padding follow one another as one run of pixels, taken in long
        // pieces: only the ends of a piece are written in part-lines.
        const qint64 pixels = qint64(layout.width) * layout.rows;
        constexpr qint64 kPiece = qint64(1) << 24;
        for (qint64 first = 0; first < pixels; first += kPiece) {
            const qint64 at = pixels_at + first * 3;
            recolour_bgr_pixels(reinterpret_cast<const uchar*>(src + at), reinterpret_cast<uchar*>(dst + at),
                                int(std::min(kPiece, pixels - first)), target, tolerance, stream, kernel);
        }
    } else {
        for (qint64 y = 0; y < layout.rows; ++y) {
            const qint64 at = pixels_at + qint64(y) * layout.row_bytes;
            recolour_bgr_pixels(reinterpret_cast<const uchar*>(src + at), reinterpret_cast<uchar*>(dst + at),
                                layout.width, target, tolerance, stream, kernel);
            std::memcpy(dst + at + pixel_bytes, src + at + pixel_bytes, size_t(layout.row_bytes - pixel_bytes));
        }
    }
#ifdef VARUDO_X86
    if (stream) _mm_sfence();
#endif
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
