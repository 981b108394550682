// The editor's rotation of 24-bit bitmaps: output sizes, sense, fill, centre pixel, header.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tools/bmp_rotation.h"

namespace varudo {
namespace {

constexpr std::uint8_t kFill = 0xFF;

std::int32_t field32(const PictureBytes& bmp, int offset) {
    std::int32_t v;
    std::memcpy(&v, bmp.constData() + offset, 4);
    return v;
}
void set32(PictureBytes* bmp, int offset, std::int32_t v) { std::memcpy(bmp->data() + offset, &v, 4); }
void set16(PictureBytes* bmp, int offset, std::int16_t v) { std::memcpy(bmp->data() + offset, &v, 2); }

struct Bgr {
    unsigned char b, g, r;
    bool operator==(const Bgr&) const = default;
};

// A 24-bit bottom-up BMP whose pixel (x, y), y counted from the bottom, is colour(x, y); its
// padding bytes are 0xAB so that a copied padding byte would show.
PictureBytes make_bmp(int w, int h, const std::function<Bgr(int, int)>& colour, int resolution = 2835) {
    const int row = (3 * w + 3) & ~3;
    PictureBytes bmp(54 + row * h, char(0xAB));
    std::memset(bmp.data(), 0, 54);
    bmp[0] = 'B';
    bmp[1] = 'M';
    set32(&bmp, 2, 54 + row * h);
    set32(&bmp, 10, 54);
    set32(&bmp, 14, 40);
    set32(&bmp, 18, w);
    set32(&bmp, 22, h);
    set16(&bmp, 26, 1);
    set16(&bmp, 28, 24);
    set32(&bmp, 34, row * h);
    set32(&bmp, 38, resolution);
    set32(&bmp, 42, resolution);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Bgr c = colour(x, y);
            char* p = bmp.data() + 54 + y * row + 3 * x;
            p[0] = char(c.b);
            p[1] = char(c.g);
            p[2] = char(c.r);
        }
    }
    return bmp;
}

// Every pixel its own colour (for pictures up to 4096 x 4096).
Bgr unique(int x, int y) { return {uchar(x & 0xFF), uchar(y & 0xFF), uchar((x >> 8) | ((y >> 8) << 4))}; }
Bgr black(int, int) { return {0, 0, 0}; }

struct View {
    const PictureBytes& bmp;
    int width() const { return field32(bmp, 18); }
    int height() const { return field32(bmp, 22); }
    int row() const { return field32(bmp, 34) / height(); }
    Bgr at(int x, int y) const {
        const auto* p = reinterpret_cast<const unsigned char*>(bmp.constData() + 54 + y * row() + 3 * x);
        return {p[0], p[1], p[2]};
    }
};

struct SizeCase {
    int w, h;
    float angle;
    int nw, nh, row;
};

TEST(RotateBmp, OutputIsTheBoxAroundTheTurnedPicture) {
    const SizeCase cases[] = {
        {100, 50, 30, 112, 93, 336},    {100, 50, 45, 106, 106, 320},
        {640, 480, 10, 714, 584, 2144}, {200, 100, -30, 223, 187, 672},
        {200, 100, 330, 223, 187, 672}, {100, 50, 0, 100, 50, 300},
        {100, 50, 90, 50, 100, 152},    {1, 1, 30, 1, 1, 4},
        {1, 7, 45, 6, 6, 20},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " by " << c.angle);
        const PictureBytes out = rotate_bmp(make_bmp(c.w, c.h, black), c.angle, kFill);
        ASSERT_GE(out.size(), 54);
        EXPECT_EQ(field32(out, 18), c.nw);
        EXPECT_EQ(field32(out, 22), c.nh);
        EXPECT_EQ(field32(out, 34), c.nh * c.row);
        EXPECT_EQ(field32(out, 2), 54 + c.nh * c.row);
        EXPECT_EQ(out.size(), 54 + c.nh * c.row);
    }
}

TEST(RotateBmp, AnglesThatDifferByWholeTurnsGiveTheSameOutput) {
    const PictureBytes in = make_bmp(100, 50, unique);
    EXPECT_EQ(rotate_bmp(in, 30, kFill), rotate_bmp(in, 390, kFill));
    EXPECT_EQ(rotate_bmp(in, -30, kFill), rotate_bmp(in, -390, kFill));
    // A whole turn is no turn: the picture comes back as it was.
    for (float angle : {0.0f, 360.0f, -720.0f}) EXPECT_EQ(rotate_bmp(in, angle, kFill).mid(54), in.mid(54)) << angle;
}

TEST(RotateBmp, QuarterTurnGoesCounterclockwise) {
    // 4 x 3 turned by 90: the source's right column becomes the top row, read left to right
    // from the source's bottom up; the nearest-pixel rule shifts it by one, leaving the
    // output's left column as fill.
    const PictureBytes out = rotate_bmp(make_bmp(4, 3, unique), 90, kFill);
    ASSERT_FALSE(out.isEmpty());
    const View v{out};
    ASSERT_EQ(v.width(), 3);
    ASSERT_EQ(v.height(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v.at(0, i), (Bgr{kFill, kFill, kFill})) << "row " << i;
        for (int j = 1; j < 3; ++j) EXPECT_EQ(v.at(j, i), unique(i, 3 - j)) << "row " << i << " column " << j;
    }
}

TEST(RotateBmp, PositiveAngleLiftsTheRightEnd) {
    // A wide picture with a red right end, turned by 30: the red pixels end up right of and
    // above the centre (rows are stored from the bottom); by -30 right of and below it.
    const PictureBytes in = make_bmp(100, 50, [](int x, int) { return x >= 90 ? Bgr{0, 0, 255} : Bgr{0, 0, 0}; });
    for (const float angle : {30.0f, -30.0f}) {
        const PictureBytes out = rotate_bmp(in, angle, kFill);
        const View v{out};
        double sum_x = 0, sum_y = 0;
        int count = 0;
        for (int y = 0; y < v.height(); ++y) {
            for (int x = 0; x < v.width(); ++x) {
                if (v.at(x, y) == Bgr{0, 0, 255}) sum_x += x, sum_y += y, ++count;
            }
        }
        ASSERT_GT(count, 400) << angle;
        const double cx = sum_x / count - v.width() / 2.0;
        const double cy = sum_y / count - v.height() / 2.0;
        // The middle of the red band lies 45 pixels right of the centre before the turn.
        EXPECT_NEAR(cx, 45 * std::cos(30 * M_PI / 180), 1.5) << angle;
        EXPECT_NEAR(cy, (angle > 0 ? 45 : -45) * std::sin(30 * M_PI / 180), 1.5) << angle;
    }
}

TEST(RotateBmp, UncoveredAreaAndPaddingAreFill) {
    for (const std::uint8_t fill : {std::uint8_t(0xFF), std::uint8_t(0x5A)}) {
        SCOPED_TRACE(int(fill));
        const PictureBytes out = rotate_bmp(make_bmp(100, 50, black), 45, fill);  // 106 x 106, 2 padding bytes
        const View v{out};
        const Bgr f{fill, fill, fill};
        for (const auto& [x, y] : {std::pair{0, 0}, {105, 0}, {0, 105}, {105, 105}, {10, 10}, {95, 95}})
            EXPECT_EQ(v.at(x, y), f) << x << "," << y;
        int covered = 0;
        for (int y = 0; y < v.height(); ++y) {
            const char* row = out.constData() + 54 + y * v.row();
            EXPECT_EQ(uchar(row[318]), fill);
            EXPECT_EQ(uchar(row[319]), fill);
            for (int x = 0; x < v.width(); ++x) covered += v.at(x, y) == Bgr{0, 0, 0};
        }
        // Nearest-neighbour sampling covers about the source's area, no more.
        EXPECT_NEAR(covered, 100 * 50, 250);
    }
}

TEST(RotateBmp, ExactCentreTakesTheSourceCentrePixel) {
    int checked = 0;
    for (const auto& [w, h] : {std::pair{100, 50}, {101, 51}, {64, 64}, {7, 3}}) {
        const PictureBytes in = make_bmp(w, h, unique);
        for (float angle = -350; angle <= 350; angle += 7.5f) {
            const PictureBytes out = rotate_bmp(in, angle, kFill);
            const View v{out};
            if (v.width() % 2 || v.height() % 2) continue;
            EXPECT_EQ(v.at(v.width() / 2, v.height() / 2), unique(w / 2, h / 2)) << w << "x" << h << " by " << angle;
            ++checked;
        }
    }
    EXPECT_GT(checked, 20);
}

TEST(RotateBmp, KeepsTheHeaderButItsSizesAndLeavesTheInputAlone) {
    PictureBytes in = make_bmp(100, 50, unique);
    set32(&in, 6, 0x12345678);  // reserved fields
    set32(&in, 46, 7);          // colours used
    set32(&in, 50, 3);          // important colours
    const PictureBytes before = in;
    const PictureBytes out = rotate_bmp(in, 30, kFill);
    EXPECT_EQ(in, before);
    ASSERT_GE(out.size(), 54);
    for (int i = 0; i < 54; ++i) {
        const bool size_field = (i >= 2 && i < 6) || (i >= 18 && i < 26) || (i >= 34 && i < 38);
        if (!size_field) EXPECT_EQ(out[i], in[i]) << "header byte " << i;
    }
    EXPECT_EQ(field32(out, 38), 2835);
    EXPECT_EQ(field32(out, 42), 2835);
}

TEST(RotateBmp, RowLengthComesFromTheImageSizeField) {
    // Rows stored 8 bytes longer than the width needs: the extra bytes are skipped, not read
    // as pixels.
    const int w = 5, h = 4, row = 24;
    PictureBytes in = make_bmp(w, h, black);
    in.resize(54 + row * h);
    for (int y = 0; y < h; ++y) {
        char* p = in.data() + 54 + y * row;
        std::memset(p, 0, 3 * w);
        std::memset(p + 3 * w, 0x77, row - 3 * w);
    }
    set32(&in, 34, row * h);
    set32(&in, 2, 54 + row * h);
    const PictureBytes out = rotate_bmp(in, 0, kFill);
    ASSERT_FALSE(out.isEmpty());
    const View v{out};
    ASSERT_EQ(v.width(), w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(v.at(x, y), (Bgr{0, 0, 0})) << x << "," << y;
}

TEST(RotateBmp, RefusesPicturesNotInTheForm) {
    const PictureBytes good = make_bmp(6, 4, unique);  // rows of 20 bytes
    ASSERT_FALSE(rotate_bmp(good, 30, kFill).isEmpty());
    struct Refusal {
        const char* name;
        std::function<void(PictureBytes*)> spoil;
    };
    const Refusal cases[] = {
        {"empty", [](PictureBytes* b) { b->clear(); }},
        {"header cut short", [](PictureBytes* b) { b->truncate(53); }},
        {"pixel rows cut short", [](PictureBytes* b) { b->chop(1); }},
        {"not BM", [](PictureBytes* b) { (*b)[1] = 'A'; }},
        {"32 bits per pixel", [](PictureBytes* b) { set16(b, 28, 32); }},
        {"8 bits per pixel", [](PictureBytes* b) { set16(b, 28, 8); }},
        {"two planes", [](PictureBytes* b) { set16(b, 26, 2); }},
        {"compressed", [](PictureBytes* b) { set32(b, 30, 3); }},
        {"larger information header", [](PictureBytes* b) { set32(b, 14, 124); }},
        {"colour table before the rows", [](PictureBytes* b) { set32(b, 10, 54 + 1024); }},
        {"top-down rows", [](PictureBytes* b) { set32(b, 22, -4); }},
        {"width 0", [](PictureBytes* b) { set32(b, 18, 0); }},
        {"negative width", [](PictureBytes* b) { set32(b, 18, -6); }},
        {"height 0", [](PictureBytes* b) { set32(b, 22, 0); }},
        {"image size 0", [](PictureBytes* b) { set32(b, 34, 0); }},
        {"negative image size", [](PictureBytes* b) { set32(b, 34, -80); }},
        {"rows shorter than the width", [](PictureBytes* b) { set32(b, 34, 17 * 4); }},
        {"image size beyond the buffer", [](PictureBytes* b) { set32(b, 34, 84); }},
        {"width beyond the rows", [](PictureBytes* b) { set32(b, 18, 0x7FFFFFFF); }},
    };
    for (const Refusal& c : cases) {
        PictureBytes bad = good;
        c.spoil(&bad);
        EXPECT_TRUE(rotate_bmp(bad, 30, kFill).isEmpty()) << c.name;
    }
    for (const float angle : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        EXPECT_TRUE(rotate_bmp(good, angle, kFill).isEmpty()) << angle;
}

TEST(RotateBmp, RefusesAnOutputBeyondTheFileSizeLimit) {
    // One column of 40000 rows turned by 45 would need a box of about 28000 x 28000 pixels:
    // more than the 32-bit sizes of the header hold.
    const PictureBytes tall = make_bmp(1, 40000, black);
    EXPECT_TRUE(rotate_bmp(tall, 45, kFill).isEmpty());
    EXPECT_FALSE(rotate_bmp(tall, 0.01f, kFill).isEmpty());
}

}  // namespace
}  // namespace varudo
