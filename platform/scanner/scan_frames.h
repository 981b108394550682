#pragma once
// A scanned page made of the frames a device delivered: one frame of grey or of red, green and
// blue samples, or up to three frames of one colour each (a three-pass scanner), each a block
// of rows of 1-, 8- or 16-bit samples.
#include <QImage>
#include <vector>

namespace varudo {

struct ScanFrame {
    enum Format { grey, rgb, red, green, blue } format = rgb;
    int depth = 8;            // bits per sample: 1, 8 or 16 (16-bit samples in the machine's byte order)
    int pixels_per_line = 0;  // at least 1
    int bytes_per_line = 0;   // from one row to the next; holds the row's samples
    const unsigned char* rows = nullptr;
    long long row_count = 0;  // rows held at `rows`
};

// The frames drawn into `page` (Format_RGB32, its size the page's): each frame's rows from the
// top, as far as both reach; pixels no frame reaches are black. A grey sample is made the
// three channels; one-bit grey samples are 1 for black, one-bit colour samples 1 for full
// intensity; a 16-bit sample counts by its high byte. With `to_grey` each pixel becomes its
// qGray, with `threshold` that grey becomes 255 from 128 up and 0 below. Rows side by side.
void draw_frames(const std::vector<ScanFrame>& frames, bool to_grey, bool threshold, QImage* page);

namespace detail {
// The same, one pixel and one sample at a time: the reference draw_frames is held equal to.
void draw_frames_reference(const std::vector<ScanFrame>& frames, bool to_grey, bool threshold, QImage* page);
}  // namespace detail

}  // namespace varudo
