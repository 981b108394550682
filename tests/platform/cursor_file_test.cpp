// Cursor files: the crop pointer among the resources, and files the reader must refuse.
#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include "platform/cursor_file.h"

using namespace varudo;

namespace {

QByteArray crop_pointer_file() {
    QFile file(QStringLiteral(":/crop.cur"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

bool opaque_black(const QImage& image, int x, int y) { return image.pixel(x, y) == qRgba(0, 0, 0, 255); }

void put_u16(QByteArray& b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void put_u32(QByteArray& b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }

}  // namespace

TEST(CursorFile, CropPointerIsA32By32BlackSymbolWithItsHotSpot) {
    const QByteArray bytes = crop_pointer_file();
    ASSERT_FALSE(bytes.isEmpty()) << "crop.cur is not among the resources";
    const auto cursor = decode_cursor_file(bytes);
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->image.size(), QSize(32, 32));
    EXPECT_EQ(cursor->hot_spot, QPoint(9, 9));
    // The two brackets' strokes cross at the hot spot; the corners of the image are clear.
    EXPECT_TRUE(opaque_black(cursor->image, 9, 9));
    EXPECT_TRUE(opaque_black(cursor->image, 8, 2));    // upright of the first bracket
    EXPECT_TRUE(opaque_black(cursor->image, 29, 23));  // its foot
    EXPECT_TRUE(opaque_black(cursor->image, 2, 8));    // top of the second bracket
    EXPECT_TRUE(opaque_black(cursor->image, 23, 29));  // its leg
    EXPECT_TRUE(opaque_black(cursor->image, 15, 16));  // the diagonal inside the frame
    int shown = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int alpha = qAlpha(cursor->image.pixel(x, y));
            EXPECT_TRUE(alpha == 0 || opaque_black(cursor->image, x, y)) << x << ", " << y;
            shown += alpha != 0;
        }
    }
    EXPECT_GT(shown, 150);
    EXPECT_LT(shown, 250);
    EXPECT_EQ(qAlpha(cursor->image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(cursor->image.pixel(31, 31)), 0);
    EXPECT_EQ(qAlpha(cursor->image.pixel(15, 12)), 0);  // inside the frame, off the diagonal
}

TEST(CursorFile, MaskDecidesWhenTheImageHasNoAlpha) {
    QByteArray bytes = crop_pointer_file();
    ASSERT_FALSE(bytes.isEmpty());
    // Clear every alpha byte of the colour rows: the mask alone then shapes the symbol.
    const int colour_at = 22 + 40;
    for (int i = 0; i < 32 * 32; ++i) bytes[colour_at + 4 * i + 3] = 0;
    const auto cursor = decode_cursor_file(bytes);
    ASSERT_TRUE(cursor);
    EXPECT_TRUE(opaque_black(cursor->image, 9, 9));
    EXPECT_EQ(qAlpha(cursor->image.pixel(0, 0)), 0);
}

TEST(CursorFile, RefusesWhatItCannotReadWithoutReadingPastTheBytes) {
    const QByteArray good = crop_pointer_file();
    ASSERT_FALSE(good.isEmpty());
    for (int length = 0; length < good.size(); ++length) {
        EXPECT_FALSE(decode_cursor_file(good.left(length))) << "cut to " << length;
    }
    struct Case {
        const char* name;
        int at;
        int bytes;
        quint32 value;
    };
    const Case cases[] = {
        {"an icon, not a cursor", 2, 2, 1},
        {"no images", 4, 2, 0},
        {"image offset past the end", 6 + 12, 4, 0xFFFFFFF0u},
        {"image size past the end", 6 + 8, 4, 0x7FFFFFFFu},
        {"24 bits per pixel", 22 + 14, 2, 24},
        {"compressed", 22 + 16, 4, 3},
        {"odd double height", 22 + 8, 4, 63},
        {"width 0", 22 + 4, 4, 0},
        {"negative width", 22 + 4, 4, 0xFFFFFFE0u},
        {"larger than its bytes", 22 + 4, 4, 256},
        {"header size beyond the image", 22, 4, 0x10000000u},
    };
    for (const Case& c : cases) {
        QByteArray bytes = good;
        if (c.bytes == 2) put_u16(bytes, c.at, quint16(c.value));
        else put_u32(bytes, c.at, c.value);
        EXPECT_FALSE(decode_cursor_file(bytes)) << c.name;
    }
}
