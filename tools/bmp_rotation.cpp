#include "tools/bmp_rotation.h"

#include <cmath>
#include <cstring>
#include <limits>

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
// false when the inverse rotation lands outside the source.
bool source_pixel(const Rotation& r, std::int64_t i, std::int64_t j, std::int64_t* sx, std::int64_t* sy) {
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

PictureBytes rotate_bmp(const PictureBytes& picture, float angle, std::uint8_t fill) {
    return detail::rotate_bmp_reference(picture, angle, fill);
}

}  // namespace varudo
