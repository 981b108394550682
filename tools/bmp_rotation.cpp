// The editor's rotation of 24-bit bitmaps: the per-pixel computation its results are defined
// by, and the fast road that gives the same bytes.
#include "tools/bmp_rotation.h"

#include "platform/parallel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/bmp.h"

namespace varudo {

namespace {

// The constants of the rotation, as the editor has always used them (not M_PI).
constexpr double kPi = 3.1415926535;
constexpr double kFullTurn = 6.283185307;
constexpr double kTiny = 0.0000001;

// Integer part of a real: rounding down, so that a position just left of the first column
// (or below the bottom row) stays outside, as nearest-neighbour sampling wants.
std::int64_t integer_part(double v) { return std::int64_t(std::floor(v)); }

// Everything the per-pixel mapping needs, fixed once per call.
struct Rotation {
    std::int32_t w = 0, h = 0;  // source size
    std::int64_t row = 0;       // source row length, from the image-size field
    std::int64_t nw = 0, nh = 0;
    std::int64_t out_row = 0;   // output row length, padding included
    std::int64_t out_size = 0;  // output image size
    float a = 0;                // angle in radians
};

bool prepare(const PictureBytes& picture, float angle, Rotation* r) {
    if (!std::isfinite(angle)) return false;
    Bmp24View bmp;
    if (read_bmp24(picture, Bmp24Form::snapshot, &bmp) != Bmp24Fault::none) return false;
    const std::int32_t w = bmp.width;
    const std::int32_t h = bmp.height;
    r->w = w;
    r->h = h;
    r->row = bmp.row_bytes;

    const float a_deg = std::fmod(angle, 360.0f);
    r->a = float(double(a_deg) / 180 * kPi);
    const double a = r->a;

    const float radius = float(std::sqrt(double(h) * h + double(w) * w) / 2);
    const float base = float(std::atan(double(h) / double(w)));
    const float h1 = float(std::fabs(std::sin(a + base) * radius) * 2);
    const float h2 = float(std::fabs(std::sin(a - base) * radius) * 2);
    const float new_h = h1 > h2 ? h1 : h2;
    const float w1 = float(std::fabs(std::cos(a + base) * radius) * 2);
    const float w2 = float(std::fabs(std::cos(a - base) * radius) * 2);
    const float new_w = w1 > w2 ? w1 : w2;
    r->nw = integer_part(double(new_w) + 0.5);
    r->nh = integer_part(double(new_h) + 0.5);
    if (r->nw < 1 || r->nh < 1) return false;

    const std::int64_t e = (3 * r->nw) % 4;
    r->out_row = 3 * r->nw + (e == 0 ? 0 : 4 - e);
    r->out_size = r->nh * r->out_row;
    // The header holds the sizes as signed 32-bit numbers.
    if (54 + r->out_size > std::numeric_limits<std::int32_t>::max()) return false;
    return true;
}

// The output file with the input's header, its four size fields rewritten, and every pixel
// byte set to the fill.
PictureBytes blank_output(const PictureBytes& picture, const Rotation& r, std::uint8_t fill) {
    PictureBytes out(qsizetype(54 + r.out_size), char(fill));
    std::memcpy(out.data(), picture.constData(), 54);
    set_bmp24_size(out.data(), std::int32_t(r.nw), std::int32_t(r.nh), r.out_row);
    return out;
}

// The source pixel of output column j in output row i (both counted from the bottom left), or
// false when the inverse rotation lands outside the source. Kept out of line so that it is
// compiled once, with plain double arithmetic, wherever it is called from.
__attribute__((noinline)) bool source_pixel(const Rotation& r, std::int64_t i, std::int64_t j, std::int64_t* sx,
                                            std::int64_t* sy) {
    const double dy = double(i) - double(r.nh) / 2;
    const double dx = double(j) - double(r.nw) / 2;
    if (std::fabs(dx) <= kTiny && std::fabs(dy) <= kTiny) {
        // The exact centre has no direction: it takes the source's centre pixel.
        *sx = r.w / 2;
        *sy = r.h / 2;
        return true;
    }
    const float d = float(std::sqrt(dy * dy + dx * dx));
    double slope_angle;
    if (dx == 0) {
        slope_angle = dy > 0 ? -kPi / 2 : kPi / 2;
    } else {
        slope_angle = std::atan(-dy / dx);
    }
    float phi = float(-(double(r.a) + slope_angle));
    if (dx < -kTiny) phi = float(double(phi) - kPi);
    phi = float(std::fmod(double(phi), kFullTurn));
    *sx = integer_part(double(d) * std::cos(double(phi)) + double(r.w) / 2 + 0.5);
    *sy = integer_part(double(d) * std::sin(double(phi)) + double(r.h) / 2 + 0.5);
    return *sx >= 0 && *sy >= 0 && *sx < r.w && *sy < r.h;
}

}  // namespace

namespace detail {

PictureBytes rotate_bmp_reference(const PictureBytes& picture, float angle, std::uint8_t fill) {
    Rotation r;
    if (!prepare(picture, angle, &r)) return {};
    PictureBytes out = blank_output(picture, r, fill);
    const char* src = picture.constData() + 54;
    char* dst = out.data() + 54;
    for (std::int64_t i = 0; i < r.nh; ++i) {
        for (std::int64_t j = 0; j < r.nw; ++j) {
            std::int64_t sx, sy;
            if (!source_pixel(r, i, j, &sx, &sy)) continue;
            std::memcpy(dst + i * r.out_row + 3 * j, src + sy * r.row + 3 * sx, 3);
        }
    }
    return out;
}

}  // namespace detail

namespace {

// The fast road gives the same bytes as the pixel-by-pixel one. The source position that the
// per-pixel computation finds is, up to its rounding, the output offset turned by -a:
//   x = dx cos a + dy sin a + W/2 + 0.5,  y = dy cos a - dx sin a + H/2 + 0.5.
// Its 32-bit distance is within 2^-24 of the true one, and its 32-bit direction within three
// roundings of a 32-bit real of magnitude below 16 (one to the direction, one after turning
// it by half a turn when dx < 0, one after the wrap into a full turn), plus the constants' own
// distance from pi: at most 4.8e-7 radians for dx >= 0 and 9.6e-7 for dx < 0. So the two
// positions differ by less than the distance (at most |dx| + |dy|) times the factors below,
// plus the rounding of the doubles themselves. Where the integer part of the turned position
// is the same at both ends of that margin it is the one the per-pixel computation gives;
// elsewhere that computation itself decides (about one pixel in a hundred).
constexpr double kMarginRight = 5.5e-7;
constexpr double kMarginLeft = 1.05e-6;

// The sampling of one picture, the position of output pixel (i, j) rounded both ways.
struct FastRows {
    const Rotation& r;
    const unsigned char* src;
    qsizetype src_size;
    char* dst;
    std::uint8_t fill;
    double ca, sa;            // cos a, sin a
    double half_w, half_h;    // W / 2 + 0.5, H / 2 + 0.5
    double half_nw, half_nh;  // NW / 2, NH / 2
    double slack;             // rounding of the doubles

    // The columns [first, last) of row i whose turned position may lie in the source; the
    // others are fill for certain.
    void span(double dy, std::int64_t* first, std::int64_t* last) const {
        double lo = -half_nw - 2, hi = double(r.nw) - half_nw + 2;  // in dx
        // x(dx) = dx ca + bx must stay within [-1, W + 1]; y(dx) = by - dx sa within [-1, H + 1].
        auto clip = [&](double slope, double base, double low, double high) {
            if (std::fabs(slope) < 1e-12) {
                if (base < low || base > high) lo = hi;
                return;
            }
            double t0 = (low - base) / slope, t1 = (high - base) / slope;
            if (t0 > t1) std::swap(t0, t1);
            lo = std::max(lo, t0 - 2);
            hi = std::min(hi, t1 + 2);
        };
        clip(ca, dy * sa + half_w, -1, double(r.w) + 1);
        clip(-sa, dy * ca + half_h, -1, double(r.h) + 1);
        if (!(lo < hi)) {
            *first = *last = 0;
            return;
        }
        *first = std::clamp<std::int64_t>(std::int64_t(std::floor(lo + half_nw)), 0, r.nw);
        *last = std::clamp<std::int64_t>(std::int64_t(std::ceil(hi + half_nw)) + 1, *first, r.nw);
    }

    // What output pixel j of the row takes: the offset of its source pixel in the rows, or
    // kOutside, or kExact where the margin leaves its integer part open.
    static constexpr std::int32_t kOutside = -1;
    static constexpr std::int32_t kExact = -2;

    struct RowLine {
        double bx, by, ady;  // x and y at dx = 0, |dy|
    };

    std::int32_t classify(const RowLine& line, std::int64_t j) const {
        const double dx = double(j) - half_nw;
        const double x = dx * ca + line.bx;
        const double y = line.by - dx * sa;
        const double e = (std::fabs(dx) + line.ady) * (dx < 0 ? kMarginLeft : kMarginRight) + slack;
        const double sx = std::floor(x - e), sy = std::floor(y - e);
        if (sx != std::floor(x + e) || sy != std::floor(y + e)) return kExact;
        if (sx < 0 || sy < 0 || sx >= r.w || sy >= r.h) return kOutside;
        return std::int32_t(sy * double(r.row) + 3 * sx);
    }

#if defined(__x86_64__)
    // The same decisions four pixels at a time. The sizes of a picture in this form are below
    // 2^31 bytes, so every offset fits 32 bits and every double here is exact where it must be.
    __attribute__((target("avx2"))) std::int64_t classify_avx2(const RowLine& line, std::int64_t first,
                                                               std::int64_t last, std::int32_t* codes) const {
        const __m256d step = _mm256_set1_pd(4);
        const __m256d vca = _mm256_set1_pd(ca), vsa = _mm256_set1_pd(sa);
        const __m256d vbx = _mm256_set1_pd(line.bx), vby = _mm256_set1_pd(line.by), vady = _mm256_set1_pd(line.ady);
        const __m256d left = _mm256_set1_pd(kMarginLeft), right = _mm256_set1_pd(kMarginRight);
        const __m256d vslack = _mm256_set1_pd(slack), zero = _mm256_setzero_pd();
        const __m256d vw = _mm256_set1_pd(r.w), vh = _mm256_set1_pd(r.h), vrow = _mm256_set1_pd(double(r.row));
        const __m256d three = _mm256_set1_pd(3), sign = _mm256_set1_pd(-0.0);
        const __m256d outside = _mm256_set1_pd(kOutside), exact = _mm256_set1_pd(kExact);
        __m256d dx = _mm256_add_pd(_mm256_set1_pd(double(first) - half_nw), _mm256_setr_pd(0, 1, 2, 3));
        std::int64_t j = first;
        for (; j + 4 <= last; j += 4, dx = _mm256_add_pd(dx, step)) {
            const __m256d x = _mm256_add_pd(_mm256_mul_pd(dx, vca), vbx);
            const __m256d y = _mm256_sub_pd(vby, _mm256_mul_pd(dx, vsa));
            const __m256d k = _mm256_blendv_pd(right, left, _mm256_cmp_pd(dx, zero, _CMP_LT_OQ));
            const __m256d e = _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_andnot_pd(sign, dx), vady), k), vslack);
            const __m256d sx = _mm256_floor_pd(_mm256_sub_pd(x, e)), sy = _mm256_floor_pd(_mm256_sub_pd(y, e));
            const __m256d open = _mm256_or_pd(_mm256_cmp_pd(sx, _mm256_floor_pd(_mm256_add_pd(x, e)), _CMP_NEQ_UQ),
                                              _mm256_cmp_pd(sy, _mm256_floor_pd(_mm256_add_pd(y, e)), _CMP_NEQ_UQ));
            const __m256d in =
                _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(sx, zero, _CMP_GE_OQ), _mm256_cmp_pd(sy, zero, _CMP_GE_OQ)),
                              _mm256_and_pd(_mm256_cmp_pd(sx, vw, _CMP_LT_OQ), _mm256_cmp_pd(sy, vh, _CMP_LT_OQ)));
            __m256d code = _mm256_add_pd(_mm256_mul_pd(sy, vrow), _mm256_mul_pd(sx, three));
            code = _mm256_blendv_pd(outside, code, in);
            code = _mm256_blendv_pd(code, exact, open);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + (j - first)), _mm256_cvtpd_epi32(code));
        }
        return j;
    }
#endif

    void row(std::int64_t i, std::vector<std::int32_t>& codes) const {
        char* out = dst + i * r.out_row;
        const double dy = double(i) - half_nh;
        std::int64_t first, last;
        span(dy, &first, &last);
        const RowLine line{dy * sa + half_w, dy * ca + half_h, std::fabs(dy)};

        codes.resize(size_t(last - first));
        std::int64_t j = first;
#if defined(__x86_64__)
        if (has_avx2) j = classify_avx2(line, first, last, codes.data());
#endif
        for (; j < last; ++j) codes[size_t(j - first)] = classify(line, j);

        // A pixel is copied as four bytes where the fourth is still this row's to write over
        // (the next pixel's first byte, or padding, filled afterwards) and lies inside the
        // source.
        std::memset(out, fill, size_t(3 * first));
        const std::int64_t wide_until = r.out_row >= 3 * last + 1 ? last : last - 1;
        for (j = first; j < last; ++j) {
            std::int32_t code = codes[size_t(j - first)];
            char* to = out + 3 * j;
            if (code == kExact) {
                std::int64_t sx, sy;
                code = source_pixel(r, i, j, &sx, &sy) ? std::int32_t(sy * r.row + 3 * sx) : kOutside;
            }
            if (code == kOutside) {
                std::memset(to, fill, 3);
            } else if (j < wide_until && code + 4 <= src_size) {
                std::memcpy(to, src + code, 4);
            } else {
                std::memcpy(to, src + code, 3);
            }
        }
        std::memset(out + 3 * last, fill, size_t(r.out_row - 3 * last));
    }

    bool has_avx2 = false;
};

}  // namespace

PictureBytes rotate_bmp(const PictureBytes& picture, float angle, std::uint8_t fill) {
    Rotation r;
    if (!prepare(picture, angle, &r)) return {};
    PictureBytes out(qsizetype(54 + r.out_size), Qt::Uninitialized);
    std::memcpy(out.data(), picture.constData(), 54);
    set_bmp24_size(out.data(), std::int32_t(r.nw), std::int32_t(r.nh), r.out_row);

    const FastRows rows {
        r, reinterpret_cast<const unsigned char*>(picture.constData()) + 54, picture.size() - 54, out.data() + 54, fill,
            std::cos(double(r.a)), std::sin(double(r.a)), double(r.w) / 2 + 0.5, double(r.h) / 2 + 0.5,
            double(r.nw) / 2, double(r.nh) / 2, 1e-9 + 1e-14 * double(r.nw + r.nh + r.w + r.h),
#if defined(__x86_64__)
            bool(__builtin_cpu_supports("avx2"))
#endif
    };

    // Rows in blocks, handed out one after another, since their covered spans differ.
    constexpr std::int64_t kBlock = 16;
    const std::int64_t blocks = (r.nh + kBlock - 1) / kBlock;
    const int threads = int(std::min<std::int64_t>(usable_cores(), std::max<std::int64_t>(r.nh * r.nw / 65536, 1)));
    std::atomic<std::int64_t> next{0};
    auto work = [&] {
        std::vector<std::int32_t> codes;
        for (std::int64_t b; (b = next.fetch_add(1)) < blocks;) {
            const std::int64_t end = std::min(r.nh, (b + 1) * kBlock);
            for (std::int64_t i = b * kBlock; i < end; ++i) rows.row(i, codes);
        }
    };
    // Fewer threads than hoped run what they are given; the rows are shared out either way.
    run_parts(threads, [&](int) {
        work();
        return true;
    });
    return out;
}

}  // namespace varudo
