// The editor's rotation on arbitrary bytes: the first four bytes are the angle (a 32-bit
// real), the rest the picture. It refuses what is not in its form with an empty result,
// reads nothing outside the picture, and otherwise gives a picture in the same form whose
// bytes are those of the pixel-by-pixel computation.
#include <cmath>
#include <cstring>

#include "fuzz_support.h"
#include "tools/bmp_rotation.h"

using namespace varudo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    float angle;
    std::memcpy(&angle, data, 4);
    // Not copied: the sanitizer sees any read past the end of the fuzzer's own buffer.
    const PictureBytes picture = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4));
    const PictureBytes before(picture.constData(), picture.size());

    const PictureBytes out = rotate_bmp(picture, angle, 0xFF);
    FUZZ_CHECK(picture == before);

    Bmp24View in;
    const bool accepted = read_bmp24(picture, Bmp24Form::snapshot, &in) == Bmp24Fault::none && std::isfinite(angle);
    if (!accepted) {
        FUZZ_CHECK(out.isEmpty());
        return 0;
    }
    // The box around the turned picture is at most (W + H) on each side; below the header's
    // 32-bit limit it must be made.
    const qint64 side = qint64(in.width) + in.rows + 1;
    if (out.isEmpty()) {
        FUZZ_CHECK(54 + side * (3 * side + 3) > 0x7FFFFFFF);
        return 0;
    }

    Bmp24View turned;
    FUZZ_CHECK(read_bmp24(out, Bmp24Form::snapshot, &turned) == Bmp24Fault::none);
    FUZZ_CHECK(turned.width <= side && turned.height <= side);
    FUZZ_CHECK(turned.row_bytes == bmp24_row_bytes64(turned.width));
    FUZZ_CHECK(qint64(turned.file_size) == out.size());
    FUZZ_CHECK(out.size() == 54 + turned.row_bytes * turned.height);
    FUZZ_CHECK(std::memcmp(out.constData() + 38, picture.constData() + 38, 16) == 0);  // resolutions, colours

    if (qint64(turned.width) * turned.height <= 1 << 16) {
        FUZZ_CHECK(out == detail::rotate_bmp_reference(picture, angle, 0xFF));
    }
    return 0;
}
