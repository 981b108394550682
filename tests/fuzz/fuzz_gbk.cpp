// Arbitrary bytes as GBK text: decoding never fails, and what was decoded survives a round trip.
#include "fuzz_support.h"
#include "platform/gbk.h"

using namespace varudo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = from_gbk(bytes);
    FUZZ_CHECK(from_gbk(to_gbk(text)) == text);
    // The same bytes read as UTF-16 code units: unpaired surrogates included.
    const QString units = QString::fromUtf16(reinterpret_cast<const char16_t*>(data), qsizetype(size / 2));
    (void)to_gbk(units);
    return 0;
}
