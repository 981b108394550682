// Arbitrary bytes as "boot.ini": reading never fails, and a written key reads back as written
// (blanks and quotes at its ends included) while the rest of the file stays readable.
#include <QFile>

#include "fuzz_support.h"
#include "platform/settings_file.h"

using namespace varudo;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::start_qt(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString section = QStringLiteral("设置");

    // The pure reader and writer.
    (void)ini_value(bytes, section, QStringLiteral("分辨率"));
    const QByteArray changed = ini_with_value(bytes, section, QStringLiteral("色差值"), QStringLiteral("20"));
    FUZZ_CHECK(ini_value(changed, section, QStringLiteral("色差值")) == QStringLiteral("20"));
    const QByteArray padded = ini_with_value(bytes, section, QStringLiteral("色差值"), QStringLiteral(" \t20\t "));
    FUZZ_CHECK(ini_value(padded, section, QStringLiteral("色差值")) == QStringLiteral(" \t20\t "));
    // The input's first line as a value, whatever blanks and quotes it has: once stored, it
    // reads back as it was.
    const QString value = QString::fromUtf8(bytes.left(bytes.indexOf('\n')).left(64)).remove(QLatin1Char('\r'));
    const QByteArray with_value = ini_with_value(bytes, section, QStringLiteral("保存目录"), value);
    if (with_value != bytes) FUZZ_CHECK(ini_value(with_value, section, QStringLiteral("保存目录")) == value);

    // The same through the file, written atomically and read back.
    const QString path = fuzz::scratch() + QStringLiteral("/boot.ini");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(bytes);
    }
    (void)read_setting_file(path, QStringLiteral("保存目录"), QStringLiteral("x"));
    if (write_setting_file(path, QStringLiteral("默认机器"), QStringLiteral("test:0"))) {
        FUZZ_CHECK(read_setting_file(path, QStringLiteral("默认机器")) == QStringLiteral("test:0"));
    }
    return 0;
}
