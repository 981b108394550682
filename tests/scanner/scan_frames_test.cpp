// The page drawn from a device's frames row by row, side by side and with vector steps, against
// the reference that draws one sample at a time: every frame kind and depth, padded rows, odd
// widths around the vector steps, frames shorter or longer than the page, three-pass frames of
// their own sizes, the grey and black-and-white modes.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/scanner/scan_frames.h"

namespace varudo {
namespace {

struct FrameSpec {
    ScanFrame::Format format;
    int depth;
    int pixels;   // per line
    int padding;  // bytes after each row's samples
    long long rows;
};

struct Case {
    std::string name;
    int width, height;
    std::vector<FrameSpec> frames;
    bool to_grey = false;
    bool threshold = false;
};

int samples_per_pixel(ScanFrame::Format f) { return f == ScanFrame::rgb ? 3 : 1; }

// Bytes of a frame: a slow gradient with noise, so that every value and bit pattern occurs.
std::vector<unsigned char> frame_bytes(const FrameSpec& s, int* bytes_per_line, std::uint32_t seed) {
    const long long bits = (long long)s.pixels * samples_per_pixel(s.format) * s.depth;
    *bytes_per_line = int((bits + 7) / 8) + s.padding;
    std::vector<unsigned char> data(size_t(*bytes_per_line * s.rows));
    std::uint32_t r = seed * 2654435761u + 1;
    for (size_t i = 0; i < data.size(); ++i) {
        r ^= r << 13;
        r ^= r >> 17;
        r ^= r << 5;
        data[i] = (unsigned char)((i / 7) + (r & 0x3F));
    }
    return data;
}

TEST(ScanFrames, DrawnPageEqualsTheReference) {
    std::vector<Case> cases = {
        {"colour, 8 bits, vector steps and a tail", 37, 5, {{ScanFrame::rgb, 8, 37, 0, 5}}},
        {"colour narrower than one vector step", 5, 3, {{ScanFrame::rgb, 8, 5, 0, 3}}},
        {"colour with padded rows", 22, 4, {{ScanFrame::rgb, 8, 22, 6, 4}}},
        {"colour, page of several row spans", 1100, 1000, {{ScanFrame::rgb, 8, 1100, 0, 1000}}},
        {"colour, 16 bits", 9, 4, {{ScanFrame::rgb, 16, 9, 2, 4}}},
        {"colour, 1 bit", 13, 3, {{ScanFrame::rgb, 1, 13, 1, 3}}},
        {"grey, 8 bits, vector steps and a tail", 35, 4, {{ScanFrame::grey, 8, 35, 0, 4}}},
        {"grey, 8 bits, page of several row spans", 1030, 1100, {{ScanFrame::grey, 8, 1030, 3, 1100}}},
        {"grey, 16 bits", 7, 3, {{ScanFrame::grey, 16, 7, 0, 3}}},
        {"line art, 1 bit", 21, 3, {{ScanFrame::grey, 1, 21, 0, 3}}},
        {"frame shorter than the page", 20, 6, {{ScanFrame::rgb, 8, 20, 0, 4}}},
        {"frame with more rows than the page", 20, 3, {{ScanFrame::grey, 8, 20, 0, 5}}},
        {"three passes of their own sizes",
         18,
         5,
         {{ScanFrame::red, 8, 18, 0, 5}, {ScanFrame::green, 8, 12, 1, 3}, {ScanFrame::blue, 16, 20, 0, 6}}},
        {"colour made grey", 33, 4, {{ScanFrame::rgb, 8, 33, 0, 4}}, true},
        {"colour made black and white", 33, 4, {{ScanFrame::rgb, 8, 33, 0, 4}}, false, true},
        {"grey made grey", 33, 4, {{ScanFrame::grey, 8, 33, 0, 4}}, true},
        {"grey made black and white", 33, 4, {{ScanFrame::grey, 8, 33, 0, 4}}, true, true},
        {"three passes made grey", 16, 3, {{ScanFrame::red, 8, 16, 0, 3}, {ScanFrame::blue, 8, 16, 0, 3}}, true},
    };
    // Colour rows up to two vector steps wide, each an odd number of bytes long, so that no
    // row after the first starts at an even address.
    for (int w = 1; w <= 9; ++w)
        cases.push_back({"colour, 8 bits, " + std::to_string(w) + " wide, odd row length",
                         w,
                         3,
                         {{ScanFrame::rgb, 8, w, (w + 1) % 2, 3}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<unsigned char>> bytes;
        std::vector<ScanFrame> frames;
        for (const FrameSpec& s : c.frames) {
            ScanFrame f;
            f.format = s.format;
            f.depth = s.depth;
            f.pixels_per_line = s.pixels;
            bytes.push_back(frame_bytes(s, &f.bytes_per_line, std::uint32_t(bytes.size() + 1)));
            f.rows = bytes.back().data();
            f.row_count = s.rows;
            frames.push_back(f);
        }
        QImage ours(c.width, c.height, QImage::Format_RGB32), reference(c.width, c.height, QImage::Format_RGB32);
        // Whatever the pixels held before, the drawing decides every one of them.
        ours.fill(qRgb(1, 2, 3));
        reference.fill(qRgb(200, 100, 50));
        draw_frames(frames, c.to_grey, c.threshold, &ours);
        detail::draw_frames_reference(frames, c.to_grey, c.threshold, &reference);
        ASSERT_EQ(ours, reference);
    }
}

TEST(ScanFrames, SamplesBecomeTheColoursTheyName) {
    // Red, green, blue in that order; one-bit grey 1 is black, one-bit colour 1 full intensity.
    const unsigned char colour[] = {250, 20, 5, 0, 128, 255};
    const unsigned char line_art[] = {0x80};
    QImage page(2, 1, QImage::Format_RGB32);
    draw_frames({{ScanFrame::rgb, 8, 2, 6, colour, 1}}, false, false, &page);
    EXPECT_EQ(page.pixel(0, 0), qRgb(250, 20, 5));
    EXPECT_EQ(page.pixel(1, 0), qRgb(0, 128, 255));
    draw_frames({{ScanFrame::grey, 1, 2, 1, line_art, 1}}, false, false, &page);
    EXPECT_EQ(page.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(page.pixel(1, 0), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace varudo
