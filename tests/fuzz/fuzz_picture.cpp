// Arbitrary bytes as a picture file: the imaging library, the bitmap object and the picture
// store either refuse it or hold a picture of a sensible size that saves and loads again.
#include <QFile>
#include <QImageReader>

#include "fuzz_support.h"
#include "picture/imaging.h"
#include "platform/bitmap.h"
#include "platform/bmp.h"

using namespace varudo;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::start_qt(argc, argv);
    // A few bytes of a compressed picture can describe one near the program's 1 GB limit,
    // and filling it takes seconds: the run would try a handful of inputs a second. The
    // readers refuse beyond a smaller limit the same way, so decoding stays fully exercised.
    QImageReader::setAllocationLimit(64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // One loader's picture at a time: a small file may describe a picture near the readers'
    // limit, and three of them at once would measure the harness, not the program.
    {
        const QImage picture = load_picture(bytes);
        FUZZ_CHECK(picture.isNull() || (picture.width() > 0 && picture.height() > 0));
    }

    if (BitmapObject bitmap; bitmap.load(bytes)) {
        FUZZ_CHECK(bitmap.width() > 0 && bitmap.height() > 0);
        const Colour c = bitmap.pixel(0, 0);
        bitmap.set_pixel(bitmap.width() - 1, bitmap.height() - 1, c);
        (void)bitmap.pixel(-1, bitmap.height());
        if (bitmap.width() <= 256 && bitmap.height() <= 256) {
            const auto turned = bitmap.rotated(30.0, kWhite);
            FUZZ_CHECK(turned && turned->width() >= bitmap.width() / 2);
            const PictureBytes again = turned->to_bytes();
            BitmapObject reloaded;
            FUZZ_CHECK(reloaded.load(again) && reloaded.width() == turned->width());
        }
    }

    const QString path = fuzz::scratch() + QStringLiteral("/input");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(bytes);
    }
    const int handle = imaging::LoadFile(path);
    if (handle != 0) {
        const int w = imaging::Width(handle);
        const int h = imaging::Height(handle);
        FUZZ_CHECK(w > 0 && h > 0);
        if (qint64(w) * h <= 512 * 512) {
            const QString out = fuzz::scratch() + QStringLiteral("/output.bmp");
            FUZZ_CHECK(imaging::SaveFile(handle, out) == 1);
            const int again = imaging::LoadFile(out);
            FUZZ_CHECK(again != 0 && imaging::Width(again) == w && imaging::Height(again) == h);
            imaging::Release(again);
        }
        imaging::Release(handle);
    }
    return 0;
}
