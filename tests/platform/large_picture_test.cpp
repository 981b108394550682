// Pages scanned at high resolutions must load: an A4 page at 600 dpi is larger than the
// picture readers' default allocation limit.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/bitmap.h"
#include "platform/bmp.h"

using namespace varudo;

TEST(LargePicture, A4At600DpiLoadsFromItsBmp) {
    QImage page(4960, 7016, QImage::Format_RGB32);
    page.fill(qRgb(250, 250, 250));
    page.setPixel(4959, 7015, qRgb(1, 2, 3));
    const PictureBytes bytes = encode_bmp24(page);
    const QImage loaded = load_picture(bytes);
    ASSERT_FALSE(loaded.isNull());
    EXPECT_EQ(loaded.size(), page.size());
    EXPECT_EQ(loaded.pixel(4959, 7015) & 0xFFFFFF, qRgb(1, 2, 3) & 0xFFFFFF);
}

TEST(LargePicture, ThinTallPictureTurnedStillLoads) {
    // Found by fuzzing: a 2 x 10496 picture turned by 30 degrees gives a bitmap whose BMP the
    // readers refused under their default limit.
    const QByteArray gif = QByteArray::fromBase64("R0lGODlhAgAAKYAAAP///wAAACH5BAAAAAAALAAAAAACAAIAAAICjAoAOw==");
    BitmapObject bitmap;
    ASSERT_TRUE(bitmap.load(gif));
    const auto turned = bitmap.rotated(30.0, kWhite);
    ASSERT_TRUE(turned);
    BitmapObject again;
    ASSERT_TRUE(again.load(turned->to_bytes()));
    EXPECT_EQ(again.width(), turned->width());
    EXPECT_EQ(again.height(), turned->height());
}
