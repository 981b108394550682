#pragma once
// Colour closeness and the pixel pass of the recolouring, free of any window.
#include <QImage>
#include <QString>

#include "platform/types.h"

namespace varudo {

// The distance of two colours: the sum of the absolute differences of red, green and blue
// (the high byte is ignored), 0 to kLargestColourDistance.
int colour_distance(Colour a, Colour b);
constexpr int kLargestColourDistance = 3 * 255;

// True when 0 < distance <= tolerance: equal colours are never close, and with a tolerance
// of 0 or less no two colours are.
bool colours_close(Colour a, Colour b, int tolerance);

// Sets every pixel of the row (Format_RGB32 pixels) that is close to `target` to exactly
// `target`, opaque; every other pixel keeps its value.
void recolour_row(QRgb* pixels, int count, Colour target, int tolerance);

// The same for the columns [first, last) of every row of an RGB32 picture.
void recolour_columns(QImage& image, int first, int last, Colour target, int tolerance);

// The instruction sets the pass over 24-bit pixels may use, each with those before it. The
// pass takes the widest this processor has; a narrower one may be asked for, so that each
// kernel is held against the rule on a machine that has it, not only the widest one there.
enum class RecolourKernel { plain, ssse3, avx2, avx512 };

// The widest kernel this processor runs (read from it once).
RecolourKernel widest_recolour_kernel();

// The kernel's name as the processor's flags spell it ("plain" for the one without).
const char* recolour_kernel_name(RecolourKernel kernel);

// The same for a row of 24-bit pixels in file order (blue, green, red), read from `from`
// and written to `to` (the same place, or a row of the same length that does not overlap).
// A `kernel` wider than the processor runs is narrowed to the widest it does.
void recolour_bgr_row(const uchar* from, uchar* to, int count, Colour target, int tolerance,
                      RecolourKernel kernel = widest_recolour_kernel());

// The picture's width when `bmp` is an uncompressed 24-bit BMP file whose rows all lie
// within it; 0 otherwise.
int bmp24_width(const PictureBytes& bmp);

// An uncompressed 24-bit BMP file recoloured into a new file of the same layout (the
// header and the row padding copied as they are). False, with `out` untouched, when `bmp`
// is not such a file. An `out` of the file's size whose bytes nothing else shares is written
// over in place, so a caller that keeps it between pages allocates once.
// `kernel` as for recolour_bgr_row.
bool recolour_bmp24(const PictureBytes& bmp, PictureBytes* out, Colour target, int tolerance,
                    RecolourKernel kernel = widest_recolour_kernel());

// The progress caption after `column` (1-based) of `width` columns: column / width rounded
// to two decimals (a half rounds up), as whole per cent, "0%" to "100%".
QString progress_caption(int column, int width);

}  // namespace varudo
