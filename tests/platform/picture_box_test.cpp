// The picture box: what it shows of pictures larger and smaller than itself, and that it
// keeps the bytes it was given.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QPixmap>

#include "platform/bmp.h"
#include "platform/picture_box.h"

namespace varudo {
namespace {

QImage shown(const PictureBox& box) { return box.pixmap().toImage().convertToFormat(QImage::Format_RGB32); }

TEST(PictureBox, ShowsAPageShrunkToFitAndKeepsItsBytes) {
    PictureBox box;
    box.resize(304, 392);
    box.show();  // a hidden box hears of its new sizes only once shown
    QImage page(2480, 3508, QImage::Format_RGB32);
    page.fill(qRgb(250, 250, 250));
    // A dark left half shows as a dark left half.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width() / 2; ++x) page.setPixel(x, y, qRgb(10, 20, 30));
    const PictureBytes bytes = encode_bmp24(page);
    box.set_picture(bytes);
    EXPECT_TRUE(box.picture() == bytes);
    const QImage image = shown(box);
    ASSERT_EQ(image.size(), QSize(277, 392));
    EXPECT_EQ(image.pixel(10, 200), qRgb(10, 20, 30));
    EXPECT_EQ(image.pixel(270, 200), qRgb(250, 250, 250));

    // A wider box: made again from the bytes, as large as the box now allows.
    box.resize(600, 392);
    EXPECT_EQ(shown(box).size(), QSize(277, 392));
    box.resize(304, 200);
    EXPECT_EQ(shown(box).size(), QSize(141, 200));
}

TEST(PictureBox, ShowsSmallAndOtherPicturesAsTheyAre) {
    PictureBox box;
    box.resize(304, 392);
    QImage small(30, 40, QImage::Format_RGB32);
    small.fill(qRgb(1, 2, 3));
    box.set_picture(encode_bmp24(small));
    EXPECT_EQ(shown(box), small);

    // A picture in another format that is larger than the box is scaled down to fit.
    QImage wide(1000, 100, QImage::Format_RGB32);
    wide.fill(qRgb(200, 100, 50));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(wide.save(&buffer, "PNG"));
    }
    box.set_picture(png);
    EXPECT_EQ(shown(box).size(), QSize(304, 30));

    // Bytes that are no picture leave the box empty.
    box.set_picture(PictureBytes("no picture"));
    EXPECT_TRUE(box.pixmap().isNull());
}

// Given as a picture, a page shows as its file would, at every size of the box, and its bytes
// are that file, made from the picture as it was given.
TEST(PictureBox, PictureGivenAsAPictureShowsAndKeepsItsFile) {
    QImage page(1203, 1701, QImage::Format_RGB32);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) page.setPixel(x, y, qRgb(x % 251, y % 241, (x * y) % 239));
    QImage small(30, 40, QImage::Format_RGB32);
    small.fill(qRgb(1, 2, 3));
    for (const QImage& picture : {page, small}) {
        SCOPED_TRACE(picture.width());
        const PictureBytes file = encode_bmp24(picture);
        PictureBox as_file, as_picture;
        for (PictureBox* box : {&as_file, &as_picture}) {
            box->resize(304, 392);
            box->show();
        }
        as_file.set_picture(file);
        QImage given = picture.copy();
        as_picture.set_image(given);
        EXPECT_EQ(shown(as_picture), shown(as_file));
        as_file.resize(500, 200);
        as_picture.resize(500, 200);
        EXPECT_EQ(shown(as_picture), shown(as_file));

        given.fill(qRgb(9, 9, 9));  // the giver goes on drawing on its own picture
        EXPECT_TRUE(as_picture.picture() == file);
        as_file.resize(304, 392);
        as_picture.resize(304, 392);
        EXPECT_EQ(shown(as_picture), shown(as_file));
    }
}

}  // namespace
}  // namespace varudo
