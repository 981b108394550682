// The picture saver on its own, without a window: what it writes and the outcome it returns.
#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include "platform/bmp.h"
#include "scan/picture_saver.h"
#include "support/test_platform.h"

namespace varudo {
namespace {

const QString kName = QStringLiteral("20240105090307");  // the scripted clock's start

QImage page_picture() {
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(qRgb(250, 248, 240));
    for (int y = 4; y < 12; ++y)
        for (int x = 3; x < 20; ++x) image.setPixel(x, y, qRgb(20, 30, 120));
    return image;
}

TEST(PictureSaver, OutcomeNamesTheFileWrittenFromAPictureOrItsBytes) {
    struct Case {
        const char* name;
        int format;
        bool as_bytes;
        bool with_converter;
        bool converted;
        int code;
        const char* extension;
    };
    const Case cases[] = {
        {"jpg picture", format_jpg, false, true, true, convert_ok, ".jpg"},
        {"bmp bytes", format_bmp, true, true, true, convert_ok, ".bmp"},
        {"png picture", format_png, false, true, true, convert_ok, ".png"},
        {"png bytes", format_png, true, true, true, convert_ok, ".png"},
        {"no format", -1, false, true, false, 0, ""},
        {"no converter", format_bmp, true, false, true, convert_encode_failed, ".bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestPlatform tp;
        if (!c.with_converter) tp.converter.reset();
        QTemporaryDir folder;
        const SaveSettings settings{c.format, folder.path() + QLatin1Char('/'), 9};
        const QImage picture = page_picture();

        const SaveOutcome out = c.as_bytes ? save_picture(tp.platform(), encode_bmp24(picture), settings)
                                           : save_picture(tp.platform(), picture, settings);

        EXPECT_EQ(out.converted, c.converted);
        EXPECT_EQ(out.ok(), c.code == convert_ok);
        if (c.converted) EXPECT_EQ(out.code, c.code);
        // The temporary file holds the picture whatever came of the conversion.
        EXPECT_EQ(load_picture_file(tp.path_of(QStringLiteral("photo.tem"))).convertToFormat(QImage::Format_RGB32),
                  picture);
        const QStringList saved = QDir(folder.path()).entryList(QDir::Files);
        if (!out.ok()) {
            EXPECT_TRUE(saved.isEmpty());
            continue;
        }
        const QString file_name = kName + QLatin1String(c.extension);
        EXPECT_EQ(out.file_name, file_name);
        EXPECT_EQ(out.target, folder.path() + QLatin1Char('/') + file_name);
        EXPECT_EQ(saved, QStringList{file_name});
        const QImage back(out.target);
        ASSERT_EQ(back.size(), picture.size());
        if (c.format != format_jpg) EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), picture);
    }
}

}  // namespace
}  // namespace varudo
