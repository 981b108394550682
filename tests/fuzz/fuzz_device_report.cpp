// Arbitrary bytes as "kelmordev.dat", the listing the device check reads: cutting loses and
// invents nothing, every name comes from one line of its own section, and the report always
// opens with the printer line.
#include "devices/device_report.h"
#include "fuzz_support.h"
#include "platform/gbk.h"

using namespace varudo;

namespace {

// The names of one section: each is found in the section, after the previous one, and holds
// no line end; there are no more names than lines.
void check_names(const QByteArray& section, const std::vector<QByteArray>& names) {
    FUZZ_CHECK(qsizetype(names.size()) <= section.count("\r\n"));
    qsizetype from = 0;
    for (const QByteArray& name : names) {
        FUZZ_CHECK(!name.contains("\r\n"));
        if (name.isEmpty()) continue;
        const qsizetype at = section.indexOf(name, from);
        FUZZ_CHECK(at >= 0);
        from = at + name.size();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const DeviceSections s = cut_device_sections(bytes);
    FUZZ_CHECK(s.printers + s.imaging + s.unknown == bytes);

    const DeviceLists lists = parse_device_listing(bytes);
    check_names(s.printers, lists.printers);
    check_names(s.imaging, lists.imaging);
    check_names(s.unknown, lists.unknown);

    static const QByteArray opening = to_gbk(QStringLiteral("发现打印机："));
    const QByteArray report = device_report(lists);
    FUZZ_CHECK(report.startsWith(opening));
    FUZZ_CHECK(device_report_text(lists).startsWith(QStringLiteral("发现打印机：")));
    return 0;
}
