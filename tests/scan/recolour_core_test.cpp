// Colour closeness, the pixel pass of the recolouring and its progress caption.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <algorithm>
#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include <QBuffer>
#include <cstring>

#include "platform/bmp.h"
#include "scan/recolour_core.h"

namespace varudo {

// The kernel by its name in the tests' messages.
void PrintTo(RecolourKernel kernel, std::ostream* out) { *out << recolour_kernel_name(kernel); }

namespace {

// One pair of colours and the verdict expected for it. Each pair is also judged with its colours
// swapped, so a row belongs here only if its verdict doesn't depend on the order.
struct CloseCase {
    const char* name;
    Colour a;
    Colour b;
    int tolerance;
    bool close;
};

// Two colours are close when the sum of their channel differences is at least 1 and at most the
// tolerance. Grey 240 is 3 x 15 = 45 from white and fails at 20, while grey 250 is 15 away and
// passes. Equal colours are not close, and a tolerance of 0 or less matches nothing. The largest
// possible distance is 3 x 255 = 765.
TEST(ColoursClose, FollowsTheToleranceRule) {
    const Colour grey240 = colour_rgb(240, 240, 240);
    const Colour grey250 = colour_rgb(250, 250, 250);
    const CloseCase cases[] = {
        {"white with white", kWhite, kWhite, 20, false},
        {"grey 240 with white (45)", grey240, kWhite, 20, false},
        {"grey 250 with white (15)", grey250, kWhite, 20, true},
        {"distance exactly 20", colour_rgb(255, 255, 235), kWhite, 20, true},
        {"distance 21", colour_rgb(255, 255, 234), kWhite, 20, false},
        {"only the high byte differs", Colour(0x01FFFFFF), kWhite, 20, false},
        {"high byte ignored beside a real difference", Colour(0x7FFFFFFE), kWhite, 1, true},
        {"tolerance 0", grey250, kWhite, 0, false},
        {"negative tolerance", grey250, kWhite, -5, false},
        {"red alone counts", colour_rgb(10, 0, 0), 0, 10, true},
        {"green alone counts", colour_rgb(0, 11, 0), 0, 10, false},
        {"blue alone counts", colour_rgb(0, 0, 10), 0, 9, false},
        {"differences add, whatever their sign", colour_rgb(5, 0, 10), colour_rgb(0, 5, 5), 15, true},
        {"differences add, just over", colour_rgb(5, 0, 10), colour_rgb(0, 5, 5), 14, false},
        {"black and white at 765", 0, kWhite, 765, true},
        {"black and white at 764", 0, kWhite, 764, false},
    };
    for (const CloseCase& c : cases) {
        EXPECT_EQ(colours_close(c.a, c.b, c.tolerance), c.close) << c.name;
        EXPECT_EQ(colours_close(c.b, c.a, c.tolerance), c.close) << c.name << " (swapped)";
    }
}

// The rule applied pixel by pixel, the way the picture's own layout reads.
QRgb reference_recolour(QRgb pixel, Colour target, int tolerance) {
    // QRgb and Colour are separate packings, so the channels are taken out and packed again before
    // they are compared.
    const Colour as_colour = colour_rgb(qRed(pixel), qGreen(pixel), qBlue(pixel));
    // A pixel equal to the target is not close and returns here, with the colour it would have
    // been given anyway.
    if (!colours_close(as_colour, target, tolerance)) return pixel;
    // qRgb makes the pixel opaque. The test pixels are made with qRgb too, so whole values can be
    // compared.
    return qRgb(red_of(target), green_of(target), blue_of(target));
}

TEST(RecolourRow, AgreesWithTheRuleForEveryLengthAndTolerance) {
    // A fixed seed repeats the same rows in every run, so a failure can be reproduced.
    QRandomGenerator random(7);
    const Colour targets[] = {kWhite, 0, colour_rgb(200, 30, 90)};
    // At INT_MIN and 0 no pixel may change; from 765 upwards every pixel must end as the target.
    // The two extremes also catch arithmetic on the tolerance that overflows.
    const int tolerances[] = {INT_MIN, 0, 1, 20, 200, 765, 766, INT_MAX};
    for (int length = 1; length <= 13; ++length) {
        for (Colour target : targets) {
            for (int tolerance : tolerances) {
                std::vector<QRgb> row(static_cast<size_t>(length));
                for (QRgb& p : row) {
                    // Near the target in most pixels, so both outcomes occur in every row.
                    const int spread = int(random.bounded(3)) == 0 ? 256 : 12;
                    auto near = [&](int v) {
                        // bounded(2 x spread + 1) less spread gives -spread to +spread, so at 12
                        // the three channels add up to a distance of 0 to 36, on both sides of the
                        // tolerance 20. The clamp keeps a channel from wrapping round when the
                        // target is at 0 or 255.
                        return std::clamp(v + int(random.bounded(spread * 2 + 1)) - spread, 0, 255);
                    };
                    p = qRgb(near(red_of(target)), near(green_of(target)), near(blue_of(target)));
                }
                // One pixel is exactly the target, so distance 0 occurs in every row.
                row[0] = qRgb(red_of(target), green_of(target), blue_of(target));
                // The expected row is taken before the call, because recolour_row overwrites its
                // input.
                std::vector<QRgb> expected = row;
                for (QRgb& p : expected) p = reference_recolour(p, target, tolerance);
                recolour_row(row.data(), length, target, tolerance);
                ASSERT_EQ(row, expected) << "length " << length << " target " << target << " tolerance " << tolerance;
            }
        }
    }
}

TEST(RecolourColumns, ChangesOnlyTheGivenColumns) {
    QImage image(9, 3, QImage::Format_RGB32);
    image.fill(qRgb(250, 250, 250));
    recolour_columns(image, 2, 5, kWhite, 20);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The end column is exclusive: the range 2 to 5 changes columns 2, 3 and 4. The fill
            // is 15 from white, so within the tolerance every pixel that is reached does change.
            const QRgb want = x >= 2 && x < 5 ? qRgb(255, 255, 255) : qRgb(250, 250, 250);
            EXPECT_EQ(image.pixel(x, y), want) << x << "," << y;
        }
    }
    // Ranges beyond the picture are cut to it; a null picture is left alone.
    recolour_columns(image, -3, 100, kWhite, 20);
    // The two opposite corners show both cuts: column 0 for the start of -3, column 8 for the end
    // of 100.
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(8, 2), qRgb(255, 255, 255));
    QImage empty;
    recolour_columns(empty, 0, 10, kWhite, 20);
    EXPECT_TRUE(empty.isNull());
}

// A picture whose pixels lie mostly within reach of the target, some far off.
QImage noisy_picture(int width, int height, Colour target, quint32 seed) {
    // The same seed gives the same picture, so a test can build it again instead of keeping it.
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // About one pixel in four may land anywhere in the range; the others stay within 12
            // per channel, at most 36 in all.
            const int spread = random.bounded(4) == 0 ? 256 : 12;
            auto near = [&](int v) { return std::clamp(v + int(random.bounded(spread * 2 + 1)) - spread, 0, 255); };
            image.setPixel(x, y, qRgb(near(red_of(target)), near(green_of(target)), near(blue_of(target))));
        }
    }
    return image;
}

QImage recoloured_by_rule(QImage image, Colour target, int tolerance) {
    // The image is a by-value copy that detaches at the first setPixel, so the caller's picture
    // keeps its pixels and can serve as input again.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, reference_recolour(image.pixel(x, y), target, tolerance));
    }
    return image;
}

// The pass over 24-bit pixels with each of its kernels: the widest one the processor has is
// the one that runs, so each is held against the rule where the processor has it.
class RecolourKernels : public ::testing::TestWithParam<RecolourKernel> {
protected:
    void SetUp() override {
        if (GetParam() > widest_recolour_kernel()) {
            GTEST_SKIP() << "this processor lacks the " << recolour_kernel_name(GetParam())
                         << " instructions (the flags in /proc/cpuinfo); its widest kernel is "
                         << recolour_kernel_name(widest_recolour_kernel());
        }
    }
    RecolourKernel kernel() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(EachKernel, RecolourKernels,
                         ::testing::Values(RecolourKernel::plain, RecolourKernel::ssse3, RecolourKernel::avx2,
                                           RecolourKernel::avx512),
                         [](const ::testing::TestParamInfo<RecolourKernel>& info) {
                             return std::string(recolour_kernel_name(info.param));
                         });

TEST_P(RecolourKernels, RowAgreesWithTheRuleInPlaceAndIntoAnotherRow) {
    const Colour target = colour_rgb(90, 200, 30);
    std::vector<int> lengths;
    for (int length = 1; length <= 37; ++length) lengths.push_back(length);
    for (const int length : {130, 200, 333, 2480}) lengths.push_back(length);  // the widest steps too
    for (const int length : lengths) {
        const QImage picture = noisy_picture(length, 1, target, quint32(length));
        const PictureBytes file = encode_bmp24(picture);
        std::vector<uchar> row(file.size() - 54);
        std::memcpy(row.data(), file.constData() + 54, row.size());
        const std::vector<uchar> original = row;
        std::vector<uchar> copy(row.size(), 0xAB);
        recolour_bgr_row(original.data(), copy.data(), length, target, 25, kernel());
        recolour_bgr_row(row.data(), row.data(), length, target, 25, kernel());
        for (int x = 0; x < length; ++x) {
            const QRgb want = reference_recolour(picture.pixel(x, 0), target, 25);
            const uchar* got = row.data() + x * 3;
            EXPECT_EQ(qRgb(got[2], got[1], got[0]), want) << "in place, length " << length << " pixel " << x;
            EXPECT_EQ(std::memcmp(copy.data() + x * 3, got, 3), 0) << "copied, length " << length << " pixel " << x;
        }
        // Bytes beyond the row's pixels are neither read into nor written.
        for (size_t i = size_t(length) * 3; i < copy.size(); ++i) EXPECT_EQ(copy[i], 0xAB) << "length " << length;
    }
}

TEST_P(RecolourKernels, RowAgreesWithTheRuleAtEveryPlaceOfTheOutput) {
    // Rows long enough for the wide steps, written at each of the 64 byte offsets of a cache
    // line, with tolerances at both ends of the range and at the widest step's limit.
    const Colour target = colour_rgb(250, 251, 245);
    for (const int length : {17, 18, 19, 34, 51, 97, 150, 2480}) {
        const QImage picture = noisy_picture(length, 1, target, quint32(length) * 7);
        const PictureBytes file = encode_bmp24(picture);
        const auto* source = reinterpret_cast<const uchar*>(file.constData()) + 54;
        for (const int tolerance : {1, 20, 254, 255, 765}) {
            for (int offset = 0; offset < 64; ++offset) {
                std::vector<uchar> out(size_t(length) * 3 + 128, 0xAB);
                recolour_bgr_row(source, out.data() + offset, length, target, tolerance, kernel());
                for (int x = 0; x < length; ++x) {
                    const uchar* got = out.data() + offset + x * 3;
                    ASSERT_EQ(qRgb(got[2], got[1], got[0]), reference_recolour(picture.pixel(x, 0), target, tolerance))
                        << "length " << length << " offset " << offset << " tolerance " << tolerance << " pixel " << x;
                }
                for (int i = 0; i < offset; ++i) ASSERT_EQ(out[size_t(i)], 0xAB) << "before, offset " << offset;
                for (size_t i = size_t(offset) + size_t(length) * 3; i < out.size(); ++i)
                    ASSERT_EQ(out[i], 0xAB) << "after, length " << length << " offset " << offset;
            }
        }
    }
}

TEST(RecolourBmp24, WritesOverAKeptOutputOnlyWhenNothingElseHoldsIt) {
    const QImage first = noisy_picture(31, 9, kWhite, 1);
    const QImage second = noisy_picture(31, 9, kWhite, 2);
    PictureBytes out;
    ASSERT_TRUE(recolour_bmp24(encode_bmp24(first), &out, kWhite, 20));
    // The same size again: written over where it lies.
    const char* kept = out.constData();
    ASSERT_TRUE(recolour_bmp24(encode_bmp24(second), &out, kWhite, 20));
    // An equal address proves that the buffer was reused, not just filled alike.
    EXPECT_EQ(out.constData(), kept);
    EXPECT_EQ(load_picture(out), recoloured_by_rule(second, kWhite, 20));
    // Held elsewhere too: the holder keeps its bytes.
    const PictureBytes held = out;
    // held and out share their contents at this point, so writing in place would change the
    // holder's picture as well.
    ASSERT_TRUE(recolour_bmp24(encode_bmp24(first), &out, kWhite, 20));
    EXPECT_EQ(load_picture(held), recoloured_by_rule(second, kWhite, 20));
    EXPECT_EQ(load_picture(out), recoloured_by_rule(first, kWhite, 20));
    // Another size, and the page itself given as the output, get an output of their own.
    const PictureBytes small = encode_bmp24(noisy_picture(5, 5, kWhite, 3));
    ASSERT_TRUE(recolour_bmp24(small, &out, kWhite, 20));
    EXPECT_EQ(out.size(), small.size());
    PictureBytes same = small;
    // Input and output are one object here, so the source must stay readable until the last row is
    // done. small still has the original pixels to compare with, although same was copied from it.
    ASSERT_TRUE(recolour_bmp24(same, &same, kWhite, 20));
    EXPECT_EQ(load_picture(same), recoloured_by_rule(load_picture(small), kWhite, 20));
}

TEST_P(RecolourKernels, PageLargerThanTheCacheGetsTheSameBytesAsItsRows) {
    // 64 MB of pixels, written past the cache, against the rows recoloured one by one by the
    // plain kernel: 3001 columns leave row padding in every row, 3000 columns none (the rows
    // then go as one run).
    for (const int width : {3001, 3000}) {
        const int height = 7200;
        QImage picture(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const int v = 230 + (x * 7 + y * 13) % 26;
                row[x] = qRgb(v, 255 - (x + y) % 19, v - (x % 3));
            }
        }
        PictureBytes file = encode_bmp24(picture);
        const int row = bmp24_row_bytes(width);
        if (row > width * 3) {
            for (int y = 0; y < height; ++y) file[54 + qsizetype(y) * row + width * 3] = char(y);  // padding marks
        }
        PictureBytes expected = file;
        for (int y = 0; y < height; ++y) {
            auto* at = reinterpret_cast<uchar*>(expected.data()) + 54 + qsizetype(y) * row;
            recolour_bgr_row(at, at, width, kWhite, 20, RecolourKernel::plain);
        }
        PictureBytes out;
        ASSERT_TRUE(recolour_bmp24(file, &out, kWhite, 20, kernel()));
        ASSERT_EQ(out.size(), expected.size());
        EXPECT_TRUE(out == expected) << width;
    }
}

TEST_P(RecolourKernels, PageGetsTheRecolouredPictureInTheSameLayout) {
    struct Case {
        int width, height;
        Colour target;
        int tolerance;
    };
    const Case cases[] = {{1, 1, kWhite, 20}, {5, 3, kWhite, 20}, {13, 7, colour_rgb(200, 30, 90), 40},
                          {64, 2, 0, 30},     {6, 4, kWhite, 0},  {7, 5, colour_rgb(1, 2, 3), 765}};
    for (const Case& c : cases) {
        const QImage picture = noisy_picture(c.width, c.height, c.target, quint32(c.width * 31 + c.height));
        const PictureBytes file = encode_bmp24(picture);
        PictureBytes out;
        ASSERT_TRUE(recolour_bmp24(file, &out, c.target, c.tolerance, kernel())) << c.width << "x" << c.height;
        EXPECT_EQ(bmp24_width(file), c.width);
        ASSERT_EQ(out.size(), file.size());
        EXPECT_EQ(out.left(54), file.left(54));
        EXPECT_EQ(load_picture(out), recoloured_by_rule(picture, c.target, c.tolerance))
            << c.width << "x" << c.height << " tolerance " << c.tolerance;
        // Row padding is carried over as it was.
        const int row = bmp24_row_bytes(c.width);
        for (int y = 0; y < c.height; ++y) {
            const qsizetype pad = 54 + qsizetype(y) * row + c.width * 3;
            EXPECT_EQ(out.mid(pad, row - c.width * 3), file.mid(pad, row - c.width * 3));
        }
    }
}

TEST(RecolourBmp24, TakesTopDownRowsAlike) {
    const QImage picture = noisy_picture(9, 4, kWhite, 3);
    PictureBytes file = encode_bmp24(picture);
    // The same rows declared top-down: a negative height, the rows in reverse order.
    const int row = bmp24_row_bytes(9);
    PictureBytes flipped = file.left(54);
    for (int y = 3; y >= 0; --y) flipped += file.mid(54 + y * row, row);
    const qint32 negative = -4;
    // Byte 22 holds the height. BMP numbers are little-endian, so copying the integer as it lies
    // relies on a machine of the same order.
    std::memcpy(flipped.data() + 22, &negative, 4);
    // Proves that the file put together by hand is a valid top-down picture before the recolouring
    // is judged with it.
    ASSERT_EQ(load_picture(flipped), picture);
    PictureBytes out;
    ASSERT_TRUE(recolour_bmp24(flipped, &out, kWhite, 20));
    EXPECT_EQ(load_picture(out), recoloured_by_rule(picture, kWhite, 20));
}

TEST(RecolourBmp24, RefusesWhatIsNotAWhole24BitFile) {
    const PictureBytes good = encode_bmp24(noisy_picture(5, 5, kWhite, 9));
    // The replacement is as long as what it replaces, so the file stays at 54 + 5 x 16 = 134 bytes
    // and only the patched field is at fault. Values with zero bytes need their length given,
    // since a zero would end the string.
    auto patched = [&](int at, QByteArray bytes) {
        PictureBytes p = good;
        p.replace(at, bytes.size(), bytes);
        return p;
    };
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        noisy_picture(5, 5, kWhite, 9).save(&buffer, "PNG");
    }
    // The numbers are little-endian: FB FF FF FF is -5, and FF FF 00 00 puts the pixels at 65535
    // in a file of 134 bytes. The huge height is 2147483647, which at 16 bytes a row goes far
    // beyond 32 bits, so the size check has to count in a wider type.
    const struct {
        const char* name;
        PictureBytes bytes;
    } cases[] = {
        {"empty", PictureBytes()},
        {"header only", good.left(54)},
        {"cut short by one byte", good.left(good.size() - 1)},
        {"a PNG file", png},
        {"32 bits per pixel", patched(28, QByteArray("\x20\x00", 2))},
        {"compressed", patched(30, QByteArray("\x01\x00\x00\x00", 4))},
        {"zero width", patched(18, QByteArray(4, '\0'))},
        {"negative width", patched(18, QByteArray("\xFB\xFF\xFF\xFF", 4))},
        {"zero height", patched(22, QByteArray(4, '\0'))},
        {"huge height", patched(22, QByteArray("\xFF\xFF\xFF\x7F", 4))},
        {"pixels beyond the end", patched(10, QByteArray("\xFF\xFF\x00\x00", 4))},
        {"not BM", patched(0, "XM")},
    };
    for (const auto& c : cases) {
        // Filled beforehand to show that a refusal leaves the caller's output alone. bmp24_width
        // must refuse the same files, with 0 as its answer.
        PictureBytes out = "untouched";
        EXPECT_FALSE(recolour_bmp24(c.bytes, &out, kWhite, 20)) << c.name;
        EXPECT_EQ(out, PictureBytes("untouched")) << c.name;
        EXPECT_EQ(bmp24_width(c.bytes), 0) << c.name;
    }
}

// Halves round up: 1 of 200 is 0.5 and shows 1%, while 3 of 1000 is 0.3 and shows 0%. A width of 0
// gives 0% and no division by zero. In the last case column x 100 doesn't fit in 32 bits, so the
// calculation needs a wider type to reach 100%.
TEST(ProgressCaption, RoundsToWholePerCent) {
    struct Case {
        int column, width;
        const char* caption;
    };
    const Case cases[] = {
        {1, 2000, "0%"},
        {1000, 2000, "50%"},
        {2000, 2000, "100%"},
        {1, 1, "100%"},
        {1, 3, "33%"},
        {2, 3, "67%"},
        {1, 200, "1%"},
        {3, 1000, "0%"},
        {0, 5, "0%"},
        {1, 0, "0%"},
        {2147483647, 2147483647, "100%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(progress_caption(c.column, c.width), QString::fromUtf8(c.caption)) << c.column << "/" << c.width;
    }
}

}  // namespace
}  // namespace varudo
