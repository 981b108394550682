// The fast rotation against the pixel-by-pixel one: the same bytes, whatever the size and angle.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/bmp.h"
#include "tools/bmp_rotation.h"

namespace varudo {
namespace {

// A bottom-up 24-bit BMP of random pixels, rows padded to 4 bytes.
PictureBytes random_bmp(int w, int h, std::mt19937& random) {
    PictureBytes bmp = new_bmp24(w, h);
    for (qsizetype i = 54; i < bmp.size(); ++i) bmp[i] = char(random());
    return bmp;
}

// Where two outputs first differ, as a pixel of the output.
std::string first_difference(const PictureBytes& fast, const PictureBytes& reference) {
    if (fast.size() != reference.size())
        return "sizes " + std::to_string(fast.size()) + " and " + std::to_string(reference.size());
    std::int32_t w, h;
    std::memcpy(&w, reference.constData() + 18, 4);
    std::memcpy(&h, reference.constData() + 22, 4);
    const qsizetype row = (reference.size() - 54) / h;
    for (qsizetype i = 0; i < reference.size(); ++i) {
        if (fast[i] != reference[i]) {
            if (i < 54) return "header byte " + std::to_string(i);
            return "row " + std::to_string((i - 54) / row) + " byte " + std::to_string((i - 54) % row) + " of " +
                   std::to_string(w) + "x" + std::to_string(h);
        }
    }
    return {};
}

void expect_same(const PictureBytes& in, float angle, std::uint8_t fill) {
    const PictureBytes reference = detail::rotate_bmp_reference(in, angle, fill);
    ASSERT_FALSE(reference.isEmpty());
    const PictureBytes fast = rotate_bmp(in, angle, fill);
    EXPECT_TRUE(fast == reference) << "angle " << angle << ": " << first_difference(fast, reference);
}

TEST(RotateBmpFast, SameBytesForSpecialSizesAndAngles) {
    std::mt19937 random(7);
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 2}, {2, 1}, {1, 37},  {37, 1},   {2, 2},   {3, 3},
                                         {4, 4}, {5, 2}, {6, 4}, {64, 48}, {101, 51}, {100, 50}};
    const float angles[] = {0,    90,      180,  270,   360,      -90,      -180,   -270,   450,    45,
                            -45,  30,      -30,  330,   1e-4f,    -1e-4f,   89.99f, 90.01f, 179.9f, 1e-30f,
                            0.5f, 359.99f, 1000, -1000, 3600.25f, -7777.5f, 135,    225,    315,    12.345f};
    for (const auto& [w, h] : sizes) {
        const PictureBytes in = random_bmp(w, h, random);
        for (const float angle : angles) {
            SCOPED_TRACE(testing::Message() << w << "x" << h);
            expect_same(in, angle, 0xFF);
        }
    }
}

TEST(RotateBmpFast, SameBytesForRandomSizesAndAngles) {
    std::mt19937 random(20261226);
    std::uniform_int_distribution<int> size(1, 260);
    std::uniform_real_distribution<float> turn(-1080, 1080);
    for (int n = 0; n < 300; ++n) {
        const int w = size(random), h = size(random);
        const float angle = n % 10 == 0 ? float(90 * (n / 10 % 9) - 360) : turn(random);
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        expect_same(random_bmp(w, h, random), angle, std::uint8_t(random()));
    }
}

TEST(RotateBmpFast, SameBytesForLargePictures) {
    // Far from the centre the 32-bit distance and direction shift the position by most:
    // the pixels at the edges of large pictures are where a wrong margin shows.
    std::mt19937 random(3);
    for (const auto& [w, h, angle] :
         {std::tuple{1700, 1200, 30.0f}, {1200, 1700, -137.3f}, {2480, 700, 0.7f}, {900, 2000, 263.9f}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        expect_same(random_bmp(w, h, random), angle, 0xFF);
    }
}

}  // namespace
}  // namespace varudo
