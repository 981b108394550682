// Arbitrary bytes as the background picture file a user chose: the picture store either
// refuses it or gives a picture within its memory limit whose every pixel was decoded from the
// file. All new memory is filled with one byte, so a pixel that a reader left as it found it
// has that byte in all four places, colour and alpha alike, which no decoded pixel has: the
// readers make a pixel opaque or, where a picture says so, fully transparent.
#include <QFile>
#include <QImageReader>

#include "fuzz_support.h"
#include "platform/bmp.h"

using namespace varudo;

constexpr quint32 kFill = 0xBE;
constexpr quint32 kUntouched = kFill * 0x01010101u;

extern "C" const char* __asan_default_options() { return "max_malloc_fill_size=2147483647:malloc_fill_byte=190"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::start_qt(argc, argv);
    // As in the picture target: the decoding stays fully exercised below a smaller limit.
    QImageReader::setAllocationLimit(64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::scratch() + QStringLiteral("/background");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const QImage picture = load_picture_file(path);
    if (picture.isNull()) return 0;
    FUZZ_CHECK(picture.format() == QImage::Format_RGB32);
    FUZZ_CHECK(picture.width() > 0 && picture.height() > 0);
    FUZZ_CHECK(qint64(picture.width()) * picture.height() * 4 <= kMaxPictureBytes);
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) FUZZ_CHECK(row[x] != kUntouched);
    }
    return 0;
}
