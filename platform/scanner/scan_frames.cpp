#include "scan_frames.h"

#include <algorithm>
#include <cstring>

#include "platform/parallel.h"
#include "platform/row_pixels.h"

namespace varudo {

namespace {

// Sample `i` of a row as 0..255. One-bit grey samples are 1 for black; one-bit colour samples
// are 1 for full intensity.
inline int sample(const unsigned char* row, long long i, int depth, bool grey) {
    switch (depth) {
    case 8: return row[i];
    case 16: {
        quint16 v;
        std::memcpy(&v, row + 2 * i, 2);  // the machine's own byte order
        return v >> 8;
    }
    default: {
        const int bit = (row[i >> 3] >> (7 - (i & 7))) & 1;
        return (bit != 0) != grey ? 255 : 0;
    }
    }
}

long long frame_rows(const ScanFrame& f, int height) { return std::min<long long>(height, f.row_count); }

// Pixels [0, cols) of one row of a frame drawn into `out`, the frame's kind chosen once a row.
void draw_frame_row(const ScanFrame& f, const unsigned char* row, int cols, QRgb* out) {
    const int depth = f.depth;
    int x = 0;
    switch (f.format) {
    case ScanFrame::grey:
        if (depth == 8) {
            grey_pixels(row, cols, out);
        } else {
            for (; x < cols; ++x) {
                const int g = sample(row, x, depth, true);
                out[x] = qRgb(g, g, g);
            }
        }
        return;
    case ScanFrame::rgb:
        if (depth == 8) {
            three_byte_pixels(row, cols, out, ByteOrder::red_green_blue);
        } else {
            for (; x < cols; ++x)
                out[x] = qRgb(sample(row, 3LL * x, depth, false), sample(row, 3LL * x + 1, depth, false),
                              sample(row, 3LL * x + 2, depth, false));
        }
        return;
    case ScanFrame::red:
        for (; x < cols; ++x) out[x] = qRgb(sample(row, x, depth, false), qGreen(out[x]), qBlue(out[x]));
        return;
    case ScanFrame::green:
        for (; x < cols; ++x) out[x] = qRgb(qRed(out[x]), sample(row, x, depth, false), qBlue(out[x]));
        return;
    case ScanFrame::blue:
        for (; x < cols; ++x) out[x] = qRgb(qRed(out[x]), qGreen(out[x]), sample(row, x, depth, false));
        return;
    }
}

void grey_row(QRgb* p, int width, bool threshold) {
    for (int x = 0; x < width; ++x) {
        int g = qGray(p[x]);
        if (threshold) g = g >= 128 ? 255 : 0;
        p[x] = qRgb(g, g, g);
    }
}

}  // namespace

void draw_frames(const std::vector<ScanFrame>& frames, bool to_grey, bool threshold, QImage* page) {
    const int width = page->width(), height = page->height();
    if (frames.empty() || width < 1 || height < 1) {
        page->fill(Qt::black);
        return;
    }
    // One grey or colour frame that covers the page leaves no pixel black.
    const ScanFrame& first = frames.front();
    const bool covered = frames.size() == 1 && (first.format == ScanFrame::grey || first.format == ScanFrame::rgb) &&
                         first.pixels_per_line >= width && first.row_count >= height;
    // The grey of a grey pixel is itself: a grey frame is only thresholded.
    const bool grey_pass = threshold || (to_grey && !(frames.size() == 1 && first.format == ScanFrame::grey));
    uchar* const bits = page->bits();
    const qsizetype stride = page->bytesPerLine();
    run_row_spans(height, width, [&](long long from, long long to) {
        for (long long y = from; y < to; ++y) {
            QRgb* out = reinterpret_cast<QRgb*>(bits + y * stride);
            if (!covered) std::fill(out, out + width, qRgb(0, 0, 0));
            for (const ScanFrame& f : frames) {
                if (y >= frame_rows(f, height)) continue;
                draw_frame_row(f, f.rows + y * f.bytes_per_line, std::min(width, f.pixels_per_line), out);
            }
            if (grey_pass) grey_row(out, width, threshold);
        }
    });
}

namespace detail {

void draw_frames_reference(const std::vector<ScanFrame>& frames, bool to_grey, bool threshold, QImage* image) {
    const int width = image->width(), height = image->height();
    image->fill(Qt::black);
    for (const ScanFrame& f : frames) {
        const int rows = int(frame_rows(f, height));
        const int cols = std::min(width, f.pixels_per_line);
        const int depth = f.depth;
        for (int y = 0; y < rows; ++y) {
            const unsigned char* row = f.rows + qint64(y) * f.bytes_per_line;
            QRgb* out = reinterpret_cast<QRgb*>(image->scanLine(y));
            for (int x = 0; x < cols; ++x) {
                switch (f.format) {
                case ScanFrame::grey: {
                    const int g = sample(row, x, depth, true);
                    out[x] = qRgb(g, g, g);
                    break;
                }
                case ScanFrame::rgb:
                    out[x] =
                        qRgb(sample(row, 3 * qint64(x), depth, false), sample(row, 3 * qint64(x) + 1, depth, false),
                             sample(row, 3 * qint64(x) + 2, depth, false));
                    break;
                case ScanFrame::red: out[x] = qRgb(sample(row, x, depth, false), qGreen(out[x]), qBlue(out[x])); break;
                case ScanFrame::green: out[x] = qRgb(qRed(out[x]), sample(row, x, depth, false), qBlue(out[x])); break;
                default: out[x] = qRgb(qRed(out[x]), qGreen(out[x]), sample(row, x, depth, false)); break;
                }
            }
        }
    }
    if (to_grey || threshold) {
        for (int y = 0; y < image->height(); ++y) {
            QRgb* p = reinterpret_cast<QRgb*>(image->scanLine(y));
            for (int x = 0; x < width; ++x) {
                int g = qGray(p[x]);
                if (threshold) g = g >= 128 ? 255 : 0;
                p[x] = qRgb(g, g, g);
            }
        }
    }
}

}  // namespace detail
}  // namespace varudo
