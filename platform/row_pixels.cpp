#include "row_pixels.h"

#include <QtGlobal>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace varudo {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Four pixels a step, each made opaque in its high byte; returns where it stopped.
__attribute__((target("ssse3"))) int three_byte_pixels_ssse3(const unsigned char* src, int w, QRgb* dst,
                                                             ByteOrder order) {
    // Each pixel's blue, green and red byte, low to high, and the high byte left zero.
    const __m128i spread = order == ByteOrder::blue_green_red
                               ? _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1)
                               : _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    int x = 0;
    for (; x + 6 <= w; x += 4) {  // 16 bytes readable from pixel x
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_or_si128(_mm_shuffle_epi8(bytes, spread), opaque));
    }
    return x;
}

// Sixteen grey samples a step.
int grey_pixels_sse2(const unsigned char* src, int w, QRgb* dst) {
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        const __m128i lo = _mm_unpacklo_epi8(g, g), hi = _mm_unpackhi_epi8(g, g);
        __m128i* out = reinterpret_cast<__m128i*>(dst + x);
        _mm_storeu_si128(out, _mm_or_si128(_mm_unpacklo_epi16(lo, lo), opaque));
        _mm_storeu_si128(out + 1, _mm_or_si128(_mm_unpackhi_epi16(lo, lo), opaque));
        _mm_storeu_si128(out + 2, _mm_or_si128(_mm_unpacklo_epi16(hi, hi), opaque));
        _mm_storeu_si128(out + 3, _mm_or_si128(_mm_unpackhi_epi16(hi, hi), opaque));
    }
    return x;
}
#endif

// Pixels [from, w) one at a time, red the byte at `R` and blue the one at 2 - R.
template <int R>
void plain_pixels(const unsigned char* src, int from, int w, QRgb* dst) {
    for (int x = from; x < w; ++x) {
        const unsigned char* p = src + 3 * x;
        dst[x] = 0xFF000000u | quint32(p[R]) << 16 | quint32(p[1]) << 8 | p[2 - R];
    }
}

}  // namespace

void three_byte_pixels(const unsigned char* src, int w, QRgb* dst, ByteOrder order) {
    int x = 0;
#if defined(__x86_64__) || defined(__i386__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) x = three_byte_pixels_ssse3(src, w, dst, order);
#endif
    if (order == ByteOrder::blue_green_red) plain_pixels<2>(src, x, w, dst);
    else plain_pixels<0>(src, x, w, dst);
}

void grey_pixels(const unsigned char* src, int w, QRgb* dst) {
    int x = 0;
#if defined(__x86_64__) || defined(__i386__)
    x = grey_pixels_sse2(src, w, dst);
#endif
    for (; x < w; ++x) dst[x] = 0xFF000000u | 0x010101u * src[x];
}

}  // namespace varudo
