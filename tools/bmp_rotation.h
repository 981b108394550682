#pragma once
// The editor's own rotation of 24-bit bitmaps: any angle, nearest-neighbour, enlarged to the
// bounding box of the turned picture, the uncovered area filled.
#include <cstdint>

#include "platform/types.h"

namespace varudo {

// `picture` is a whole BMP file: 54-byte header (14 file + 40 information), no colour table,
// 24 bits per pixel (blue, green, red), uncompressed, rows bottom-up (positive height), width
// and height at least 1; the row length is the image-size field divided by the height and
// must hold the row's pixels. `angle` is in degrees; a positive angle turns the picture
// counterclockwise as seen on screen; angles that differ by whole turns give the same output.
//
// The result is a new BMP file in the same form, owned by the caller: width and height are
// those of the box around the turned picture (rounded half up), rows padded to 4 bytes; every
// output pixel takes the nearest source pixel of the inverse rotation, and every byte that the
// turned picture does not cover (padding included) is `fill`. The header is the input's with
// file size, width, height and image size rewritten, so the resolutions are kept.
//
// An empty result means the input is not in that form (or the angle is not finite, or the
// turned picture would not fit a BMP file's 32-bit sizes); `picture` is never changed and
// nothing outside it is read. The rows of a large picture are shared among as many threads as
// the process has CPUs to run on.
PictureBytes rotate_bmp(const PictureBytes& picture, float angle, std::uint8_t fill);

namespace detail {
// The per-pixel computation, one output pixel after another: the measure of what `rotate_bmp`
// must give byte for byte.
PictureBytes rotate_bmp_reference(const PictureBytes& picture, float angle, std::uint8_t fill);
}  // namespace detail

}  // namespace varudo
