// The listing file as the batch leaves it, cut into names, and the report made of them.
#include <gtest/gtest.h>

#include "devices/device_report.h"
#include "platform/gbk.h"

namespace varudo {
namespace {

QByteArray gbk(const char* utf8) { return to_gbk(QString::fromUtf8(utf8)); }

// One listing of the tool: a line per device and the count line.
QByteArray listing(std::initializer_list<QByteArray> names, const char* id_prefix) {
    QByteArray out;
    int n = 0;
    for (const QByteArray& name : names) out += QByteArray(id_prefix) + QByteArray::number(n++) + " : " + name + "\r\n";
    out += n == 0 ? gbk("未找到匹配的设备。") : gbk("共找到 ") + QByteArray::number(n) + gbk(" 个设备。");
    return out + "\r\n";
}

// The whole file: three listings with the batch's echo lines between them.
QByteArray dat(std::initializer_list<QByteArray> printers, std::initializer_list<QByteArray> imaging,
               std::initializer_list<QByteArray> unknown) {
    return listing(printers, "USBPRINT\\P&") + "*=* \r\n" + listing(imaging, "USB\\VID_04A9&PID_") + "*=* \r\n" +
           listing(unknown, "USB\\VID_FFFF&PID_");
}

QString head(const char* printers, const char* imaging, const char* unknown) {
    return QStringLiteral("发现打印机：%1\r\n发现扫描仪：%2\r\n未知设备(疑似驱动未安装)：%3\r\n")
        .arg(QString::fromUtf8(printers), QString::fromUtf8(imaging), QString::fromUtf8(unknown));
}

struct ReportCase {
    const char* name;
    QByteArray file;
    QString report;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class DeviceReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(DeviceReport, ReportOfListing) {
    const ReportCase& c = GetParam();
    EXPECT_EQ(device_report_text(parse_device_listing(c.file)), c.report);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceReport,
    ::testing::Values(
        ReportCase{"NoDevices", dat({}, {}, {}), head("", "", "")},
        ReportCase{"TwoPrinters", dat({"A", "B"}, {}, {}), head("A , B", "", "")},
        ReportCase{"AllInOne", dat({gbk("佳能 MF3010")}, {gbk("佳能 MF3010")}, {}),
                   head("佳能 MF3010", "佳能 MF3010", "") + QStringLiteral("发现一体机：佳能 MF3010   ")},
        ReportCase{"OnePrinterTwoScannersOfItsName", dat({"X"}, {"X", "X"}, {}),
                   head("X", "X , X", "") + QStringLiteral("发现一体机：X   X   ")},
        ReportCase{"NamesDifferingInCase", dat({"Canon LBP"}, {"canon lbp"}, {}), head("Canon LBP", "canon lbp", "")},
        // Two names that are not GBK decode alike but are different bytes.
        ReportCase{"NamesComparedAsBytes", dat({"\x81\x20"}, {"\x82\x20"}, {}),
                   head("\xEF\xBF\xBD ", "\xEF\xBF\xBD ", "")},
        ReportCase{"UnknownNamedLikePrinter", dat({"X"}, {}, {"Y", "X"}),
                   head("X", "", "Y , X") + QStringLiteral("\r\n疑似未安装驱动的一体机扫描设备：X   ")},
        ReportCase{
            "AllInOneAndDriverless", dat({"X", "Z"}, {"X"}, {"Z"}),
            head("X , Z", "X", "Z") + QStringLiteral("发现一体机：X   \r\n疑似未安装驱动的一体机扫描设备：Z   ")},
        ReportCase{"AllInOneWithoutDriverlessLine", dat({"X"}, {"X"}, {"Q"}),
                   head("X", "X", "Q") + QStringLiteral("发现一体机：X   ")},
        // No separator lines: everything is the printer section.
        ReportCase{"NoSeparators", listing({"A"}, "P") + listing({"B"}, "S"), head("A , B", "", "")},
        ReportCase{"OneSeparator", listing({"A"}, "P") + "*=* \r\n" + listing({"B"}, "S"), head("A", "B", "")},
        ReportCase{"EmptyFile", QByteArray(), head("", "", "")}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

TEST(DeviceReport, SectionsCutAtSeparators) {
    const DeviceSections s = cut_device_sections("a\r\n*=* \r\nb\r\n*=* \r\nc");
    EXPECT_EQ(s.printers, QByteArray("a\r\n*"));
    EXPECT_EQ(s.imaging, QByteArray("=* \r\nb\r\n*"));
    EXPECT_EQ(s.unknown, QByteArray("=* \r\nc"));
}

TEST(DeviceReport, NamesOfLines) {
    struct Case {
        QByteArray section;
        std::vector<QByteArray> names;
    };
    const Case cases[] = {
        {"ID : Name\r\n", {"Name"}},
        // The name starts two bytes after the first colon, blank or not.
        {"ID:Name\r\n", {"ame"}},
        {"A\\1 : x : y\r\n", {"x : y"}},
        {"ID :\r\n", {""}},
        // A line without a line end is no line; lines without a colon give nothing.
        {"ID : One\r\n3 found.\r\n\r\nID : Two", {"One"}},
        // Later lines begin with the LF of the line end before them.
        {"=* \r\nID : A\r\nID : B\r\n", {"A", "B"}},
        // A bare LF does not end a line.
        {"ID : A\nID : B\r\n", {"A\nID : B"}},
    };
    for (const Case& c : cases) EXPECT_EQ(device_names(c.section), c.names) << c.section.toStdString();
}

TEST(DeviceReport, ReportIsGbk) {
    DeviceLists lists;
    lists.printers = {gbk("打印机")};
    EXPECT_EQ(device_report(lists), gbk("发现打印机：打印机\r\n发现扫描仪：\r\n未知设备(疑似驱动未安装)：\r\n"));
}

}  // namespace
}  // namespace varudo
