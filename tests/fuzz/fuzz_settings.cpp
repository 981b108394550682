// Arbitrary bytes as "boot.ini": reading never fails, and a written key reads back (without
// blanks around its value) while the rest of the file stays readable.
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
    // Blanks and tabs around a value are not part of it; the file keeps them.
    const QByteArray padded = ini_with_value(bytes, section, QStringLiteral("色差值"), QStringLiteral(" \t20\t "));
    FUZZ_CHECK(ini_value(padded, section, QStringLiteral("色差值")) == QStringLiteral("20"));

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
