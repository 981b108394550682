// The settings file "boot.ini": reading, writing, other programs' files and failing disks.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <csignal>
#include <optional>

#include "platform/gbk.h"
#include "platform/settings_file.h"
#include "support/test_platform.h"

using namespace varudo;

namespace {

// Case tables and tests state file contents as readable text and turn them to bytes here. The row
// characters_outside_the_code_page instead spells the four bytes of its emoji in hex, so that they
// do not depend on this conversion.
QByteArray gbk(const QString& text) { return to_gbk(text); }

// Opened without text mode, so line ends reach the disk exactly as given. The file is flushed and
// closed when the function returns, before the code under test opens it. A failed ASSERT leaves
// only this function: the calling test goes on.
void put_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened gives the same empty array as an empty one, so a comparison proves
// something only where the expected bytes are not empty.
QByteArray file_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

// Hidden and system entries are listed too, so a leftover temporary file shows even if its name
// starts with a dot. QDir sorts by name by default, which lets callers compare with a list in
// fixed order.
QStringList folder_entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Both this and the long value must stay above the case tables: constants at namespace scope in
// one file are initialised from top to bottom, and the tables use them while being built.
const QByteArray kBom("\xEF\xBB\xBF");
// The character takes two bytes in GBK, so the value fills 400,000 bytes in the file. That must
// still be read and written, while the file of over 2 MiB in
// OversizedFileIsNeitherReadNorOverwritten must be refused.
const QString kLongValue = QString(200000, QChar(u'长'));

// One file content and one lookup in it. Where `found` is false, `expected` has to repeat
// `fallback`, because that is what read_setting_file gives then.
struct ReadCase {
    const char* name;
    std::optional<QByteArray> file;  // none: no file at all
    QString key;
    QString fallback;
    QString expected;
    // Tells an empty value from a missing key: "JPG质量=" with fallback "10" is found and gives an
    // empty string, while a section without that key gives "10".
    bool found;
};

const ReadCase kReads[] = {
    {"missing_file", std::nullopt, QStringLiteral("JPG质量"), QStringLiteral("10"), QStringLiteral("10"), false},
    {"empty_file", QByteArray(), QStringLiteral("分辨率"), QString(), QString(), false},
    {"gbk_crlf_from_another_program", gbk(QStringLiteral("[设置]\r\n分辨率=300\r\n保存目录=D:\\扫描\r\n")),
     QStringLiteral("保存目录"), QString(), QStringLiteral("D:\\扫描"), true},
    {"lf_only", gbk(QStringLiteral("[设置]\n分辨率=300\n色彩模式=1\n")), QStringLiteral("色彩模式"), QString(),
     QStringLiteral("1"), true},
    {"last_line_without_end", gbk(QStringLiteral("[设置]\r\n分辨率=600")), QStringLiteral("分辨率"), QString(),
     QStringLiteral("600"), true},
    {"utf8_with_byte_order_mark", kBom + QStringLiteral("[设置]\n保存目录=/home/用户/扫描\n").toUtf8(),
     QStringLiteral("保存目录"), QString(), QStringLiteral("/home/用户/扫描"), true},
    // Without the mark the file is GBK, and UTF-8 keys are not found.
    {"utf8_without_mark_is_not_gbk", QStringLiteral("[设置]\n分辨率=300\n").toUtf8(), QStringLiteral("分辨率"),
     QStringLiteral("x"), QStringLiteral("x"), false},
    {"same_key_in_another_section_first",
     gbk(QStringLiteral("[其他]\r\n分辨率=1\r\n[设置]\r\n分辨率=2\r\n[再一个]\r\n分辨率=3\r\n")),
     QStringLiteral("分辨率"), QString(), QStringLiteral("2"), true},
    {"comments_and_unrelated_lines",
     gbk(QStringLiteral("; 分辨率=9\r\n[设置]\r\n; 注释\r\n# 分辨率=8\r\n没有等号\r\n分辨率=600\r\n")),
     QStringLiteral("分辨率"), QString(), QStringLiteral("600"), true},
    {"key_missing", gbk(QStringLiteral("[设置]\r\n分辨率=300\r\n")), QStringLiteral("JPG质量"), QStringLiteral("10"),
     QStringLiteral("10"), false},
    {"section_missing", gbk(QStringLiteral("分辨率=300\r\n[其他]\r\n分辨率=1\r\n")), QStringLiteral("分辨率"),
     QStringLiteral("x"), QStringLiteral("x"), false},
    {"key_only_after_the_section", gbk(QStringLiteral("[设置]\r\n色差值=5\r\n[其他]\r\n分辨率=1\r\n")),
     QStringLiteral("分辨率"), QStringLiteral("x"), QStringLiteral("x"), false},
    {"longer_key_is_another_key", gbk(QStringLiteral("[设置]\r\n色差值2=9\r\n色差=8\r\n色差值=5\r\n")),
     QStringLiteral("色差值"), QString(), QStringLiteral("5"), true},
    // Blanks and tabs around the header, the key and the value are no part of them; blanks
    // inside a value and other white space (a full-width blank) are.
    {"blanks_around_header_key_and_value", gbk(QStringLiteral("  [ 设置 ]  \r\n\t分辨率  = 300 \r\n")),
     QStringLiteral("分辨率"), QString(), QStringLiteral("300"), true},
    {"hand_edited_spaces_around_equals", gbk(QStringLiteral("[设置]\r\n扫描叠加 = 1\r\n")), QStringLiteral("扫描叠加"),
     QString(), QStringLiteral("1"), true},
    {"tabs_around_value_lf_only", gbk(QStringLiteral("[设置]\n保存目录=\t /srv/我的 扫描 \t\n")),
     QStringLiteral("保存目录"), QString(), QStringLiteral("/srv/我的 扫描"), true},
    {"only_blanks_is_empty", gbk(QStringLiteral("[设置]\r\nJPG质量= \t \r\n")), QStringLiteral("JPG质量"),
     QStringLiteral("10"), QString(), true},
    // Between double quotes, a value is what stands between them; a quote at one end only is
    // part of the value.
    {"quoted_value_keeps_its_blanks", gbk(QStringLiteral("[设置]\r\n保存目录 = \"/tmp/scans \" \r\n")),
     QStringLiteral("保存目录"), QString(), QStringLiteral("/tmp/scans "), true},
    {"quotes_inside_quotes", gbk(QStringLiteral("[设置]\r\n默认机器=\"\"x\"\"\r\n")), QStringLiteral("默认机器"),
     QString(), QStringLiteral("\"x\""), true},
    {"empty_quotes_are_empty", gbk(QStringLiteral("[设置]\r\nJPG质量=\"\"\r\n")), QStringLiteral("JPG质量"),
     QStringLiteral("10"), QString(), true},
    {"quote_at_one_end_is_kept", gbk(QStringLiteral("[设置]\r\n分辨率=\"300\r\n")), QStringLiteral("分辨率"), QString(),
     QStringLiteral("\"300"), true},
    {"lone_quote_is_kept", gbk(QStringLiteral("[设置]\r\n分辨率=\"\r\n")), QStringLiteral("分辨率"), QString(),
     QStringLiteral("\""), true},
    {"full_width_blank_is_kept", gbk(QStringLiteral("[设置]\r\n分辨率=\u3000300\r\n")), QStringLiteral("分辨率"),
     QString(), QStringLiteral("\u3000300"), true},
    {"empty_value_is_not_missing", gbk(QStringLiteral("[设置]\r\nJPG质量=\r\n")), QStringLiteral("JPG质量"),
     QStringLiteral("10"), QString(), true},
    {"value_with_equals_sign", gbk(QStringLiteral("[设置]\r\n默认机器=test:0=a\r\n")), QStringLiteral("默认机器"),
     QString(), QStringLiteral("test:0=a"), true},
    {"duplicate_keys_first_wins", gbk(QStringLiteral("[设置]\r\n分辨率=1\r\n分辨率=2\r\n")), QStringLiteral("分辨率"),
     QString(), QStringLiteral("1"), true},
    {"duplicate_sections_first_wins", gbk(QStringLiteral("[设置]\r\n色差值=1\r\n[设置]\r\n分辨率=2\r\n")),
     QStringLiteral("分辨率"), QStringLiteral("x"), QStringLiteral("x"), false},
    {"huge_value", gbk(QStringLiteral("[设置]\r\n保存目录=") + kLongValue + QStringLiteral("\r\n")),
     QStringLiteral("保存目录"), QString(), kLongValue, true},
    {"invalid_bytes_in_value", gbk(QStringLiteral("[设置]\r\n分辨率=3")) + "\xFF" + "0\r\n", QStringLiteral("分辨率"),
     QString(), QStringLiteral("3\uFFFD0"), true},
    {"binary_around_the_section",
     QByteArray("\x00\xFF\xFE\x81\n\x01\x02=\x81\r\r\n", 12) + gbk(QStringLiteral("[设置]\n分辨率=300\n")) +
         QByteArray("\x00\x01garbage\xFF=\x81\n[\x00]\n", 17),
     QStringLiteral("分辨率"), QString(), QStringLiteral("300"), true},
    {"nothing_but_binary", QByteArray("\x00\x00\xFF\xFF\x81\x30\n\n\r\r\x7F[", 12), QStringLiteral("分辨率"),
     QStringLiteral("x"), QStringLiteral("x"), false},
};

// Has no state; it only ties the parameter type to the suite. Each row builds its own TestPlatform
// in the test body, so rows cannot see each other's files.
class ReadSetting : public ::testing::TestWithParam<ReadCase> {};

// Checks each row twice: through the file on disk with read_setting_file, and on the bare bytes
// with ini_value, which also reports whether the key was there.
TEST_P(ReadSetting, GivesValueOrFallback) {
    const ReadCase& c = GetParam();
    test::TestPlatform tp;
    const QString path = tp.path_of(QStringLiteral("boot.ini"));
    if (c.file) put_file(path, *c.file);
    EXPECT_EQ(read_setting_file(path, c.key, c.fallback), c.expected);
    // Starts as the opposite of the expected answer, so the check below passes only if ini_value
    // sets the flag itself, both for a key that is there and for one that is not.
    bool found = !c.found;
    // Parsing takes bytes, not a path, so a row with no file is handed over as empty content and
    // must likewise find nothing.
    const QString value = ini_value(c.file.value_or(QByteArray()), QStringLiteral("设置"), c.key, &found);
    EXPECT_EQ(found, c.found);
    // For a missing key only the flag is checked; what ini_value returns then is left open here.
    if (c.found) EXPECT_EQ(value, c.expected);
}

// The row's name becomes the end of the test's name, as in
// SettingsFile/ReadSetting.GivesValueOrFallback/lf_only. GoogleTest therefore needs the names to
// be unique and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(SettingsFile, ReadSetting, ::testing::ValuesIn(kReads),
                         [](const auto& info) { return std::string(info.param.name); });

// One write and the complete file it must leave. With no `before` the write has to create the
// file.
struct WriteCase {
    const char* name;
    std::optional<QByteArray> before;
    QString key;
    QString value;
    QByteArray after;                                  // the whole file afterwards
    // The default lets most rows leave it out. It is needed where reading trims what was written:
    // "\t1 " stands in the file as given but reads back as "1".
    std::optional<QString> reads_back = std::nullopt;  // none: the value as written
};

const WriteCase kWrites[] = {
    {"missing_file_is_created", std::nullopt, QStringLiteral("分辨率"), QStringLiteral("300"),
     gbk(QStringLiteral("[设置]\r\n分辨率=300\r\n"))},
    {"empty_file", QByteArray(), QStringLiteral("快捷方式"), QStringLiteral("0"),
     gbk(QStringLiteral("[设置]\r\n快捷方式=0\r\n"))},
    {"existing_key_replaced_in_place", gbk(QStringLiteral("[设置]\r\n分辨率=300\r\n色彩模式=1\r\n")),
     QStringLiteral("分辨率"), QStringLiteral("600"), gbk(QStringLiteral("[设置]\r\n分辨率=600\r\n色彩模式=1\r\n"))},
    {"lf_only_becomes_crlf", gbk(QStringLiteral("[设置]\n分辨率=300\n色彩模式=1")), QStringLiteral("分辨率"),
     QStringLiteral("0"), gbk(QStringLiteral("[设置]\r\n分辨率=0\r\n色彩模式=1\r\n"))},
    {"key_appended_before_blank_lines_and_next_section",
     gbk(QStringLiteral("[设置]\r\n分辨率=300\r\n\r\n  \r\n[其他]\r\nx=1\r\n")), QStringLiteral("图片格式"),
     QStringLiteral("2"), gbk(QStringLiteral("[设置]\r\n分辨率=300\r\n图片格式=2\r\n\r\n  \r\n[其他]\r\nx=1\r\n"))},
    {"key_appended_after_bare_header", gbk(QStringLiteral("[设置]")), QStringLiteral("扫描叠加"), QStringLiteral("1"),
     gbk(QStringLiteral("[设置]\r\n扫描叠加=1\r\n"))},
    {"section_appended_other_lines_kept_byte_for_byte",
     gbk(QStringLiteral("; 注释\r\n[其他]\r\n名=")) + QByteArray("\xFF\x81\x00\r\n", 5) +
         gbk(QStringLiteral("分辨率=1\r\n")),
     QStringLiteral("分辨率"), QStringLiteral("96"),
     gbk(QStringLiteral("; 注释\r\n[其他]\r\n名=")) + QByteArray("\xFF\x81\x00\r\n", 5) +
         gbk(QStringLiteral("分辨率=1\r\n[设置]\r\n分辨率=96\r\n"))},
    {"header_with_blanks_kept", gbk(QStringLiteral("  [ 设置 ] \r\n  分辨率 = 300\r\n;x\r\n")),
     QStringLiteral("分辨率"), QStringLiteral("600"), gbk(QStringLiteral("  [ 设置 ] \r\n分辨率=600\r\n;x\r\n"))},
    {"utf8_with_mark_rewritten_as_gbk", kBom + QStringLiteral("; 中文注释\n[设置]\n分辨率=300\n").toUtf8(),
     QStringLiteral("色差值"), QStringLiteral("20"),
     gbk(QStringLiteral("; 中文注释\r\n[设置]\r\n分辨率=300\r\n色差值=20\r\n"))},
    {"only_first_duplicate_replaced", gbk(QStringLiteral("[设置]\r\n分辨率=1\r\n分辨率=2\r\n")),
     QStringLiteral("分辨率"), QStringLiteral("9"), gbk(QStringLiteral("[设置]\r\n分辨率=9\r\n分辨率=2\r\n"))},
    {"first_of_duplicate_sections_gets_the_key", gbk(QStringLiteral("[设置]\r\na=1\r\n[设置]\r\n分辨率=2\r\n")),
     QStringLiteral("分辨率"), QStringLiteral("3"),
     gbk(QStringLiteral("[设置]\r\na=1\r\n分辨率=3\r\n[设置]\r\n分辨率=2\r\n"))},
    {"stray_carriage_returns_kept", QByteArray("a\rb\r\r\n"), QStringLiteral("分辨率"), QStringLiteral("1"),
     QByteArray("a\rb\r\r\n") + gbk(QStringLiteral("[设置]\r\n分辨率=1\r\n"))},
    {"binary_file_kept_and_section_added", QByteArray("\x00\xFF\n\x81", 4), QStringLiteral("默认机器"),
     QStringLiteral("test:0"),
     QByteArray("\x00\xFF\r\n\x81\r\n", 7) + gbk(QStringLiteral("[设置]\r\n默认机器=test:0\r\n"))},
    {"characters_outside_the_code_page", std::nullopt, QStringLiteral("保存目录"), QStringLiteral("/照片/😀"),
     gbk(QStringLiteral("[设置]\r\n保存目录=/照片/")) + QByteArray::fromHex("9439fc36") + "\r\n"},
    {"empty_value", gbk(QStringLiteral("[设置]\r\n色差值=5\r\n")), QStringLiteral("色差值"), QString(),
     gbk(QStringLiteral("[设置]\r\n色差值=\r\n"))},
    {"huge_value", std::nullopt, QStringLiteral("保存目录"), kLongValue,
     gbk(QStringLiteral("[设置]\r\n保存目录=") + kLongValue + QStringLiteral("\r\n"))},
    // A value that the reading would change goes between double quotes and reads back as
    // given; any other stands as it is, quotes and blanks inside it too.
    {"blanks_around_value_written_between_quotes", gbk(QStringLiteral("[设置]\r\n扫描叠加 = 0\r\n")),
     QStringLiteral("扫描叠加"), QStringLiteral("\t1 "), gbk(QStringLiteral("[设置]\r\n扫描叠加=\"\t1 \"\r\n"))},
    {"folder_ending_in_a_blank", std::nullopt, QStringLiteral("保存目录"), QStringLiteral("/tmp/scans "),
     gbk(QStringLiteral("[设置]\r\n保存目录=\"/tmp/scans \"\r\n"))},
    {"only_blanks", std::nullopt, QStringLiteral("默认机器"), QStringLiteral("  "),
     gbk(QStringLiteral("[设置]\r\n默认机器=\"  \"\r\n"))},
    {"value_between_quotes_gets_a_second_pair", std::nullopt, QStringLiteral("默认机器"), QStringLiteral("\"x\""),
     gbk(QStringLiteral("[设置]\r\n默认机器=\"\"x\"\"\r\n"))},
    {"quote_at_one_end_as_it_is", std::nullopt, QStringLiteral("默认机器"), QStringLiteral("\"x"),
     gbk(QStringLiteral("[设置]\r\n默认机器=\"x\r\n"))},
    {"lone_quote_as_it_is", std::nullopt, QStringLiteral("默认机器"), QStringLiteral("\""),
     gbk(QStringLiteral("[设置]\r\n默认机器=\"\r\n"))},
    {"blanks_and_quotes_inside_as_they_are", std::nullopt, QStringLiteral("保存目录"), QStringLiteral("/srv/a \"b\" c"),
     gbk(QStringLiteral("[设置]\r\n保存目录=/srv/a \"b\" c\r\n"))},
};

class WriteSetting : public ::testing::TestWithParam<WriteCase> {};

// Compares the whole file and not just the key, so damage to a neighbouring line shows as well.
// Reading back then goes through the same path a later start of the program would need.
TEST_P(WriteSetting, WritesWholeFileAndReadsBack) {
    const WriteCase& c = GetParam();
    test::TestPlatform tp;
    const QString path = tp.path_of(QStringLiteral("boot.ini"));
    if (c.before) put_file(path, *c.before);
    // An ASSERT, since the checks below would only repeat the failure if nothing was written.
    ASSERT_TRUE(write_setting_file(path, c.key, c.value));
    // Compared as hex so that a failure prints GBK and binary content in readable form; equal hex
    // means equal bytes.
    EXPECT_EQ(file_bytes(path).toHex(), c.after.toHex());
    // The fallback is a text that no row writes, so a lost key cannot pass for a value, not even
    // in the row with the empty value.
    EXPECT_EQ(read_setting_file(path, c.key, QStringLiteral("fallback")), c.reads_back.value_or(c.value));
    // The new file replaced the old one: nothing else is left in the folder.
    EXPECT_EQ(folder_entries(tp.folder()), QStringList{QStringLiteral("boot.ini")});
}

INSTANTIATE_TEST_SUITE_P(SettingsFile, WriteSetting, ::testing::ValuesIn(kWrites),
                         [](const auto& info) { return std::string(info.param.name); });

// Every key of the program written in turn, changed and read back from one file.
TEST(SettingsFile, AllKeysLiveTogether) {
    test::TestPlatform tp;
    const QString path = tp.path_of(QStringLiteral("boot.ini"));
    const QStringList keys = {QStringLiteral("分辨率"),   QStringLiteral("色差值"),   QStringLiteral("色彩模式"),
                              QStringLiteral("图片格式"), QStringLiteral("保存目录"), QStringLiteral("扫描叠加"),
                              QStringLiteral("白色透明"), QStringLiteral("JPG质量"),  QStringLiteral("默认机器"),
                              QStringLiteral("快捷方式")};
    // The first write creates the file with its section, and each later one has to add its line to
    // that same section.
    for (const QString& key : keys) ASSERT_TRUE(write_setting_file(path, key, key + QStringLiteral("的值")));
    // Both changed keys lie in the middle of the list, so their lines must be replaced with other
    // lines before and after them left intact.
    ASSERT_TRUE(write_setting_file(path, QStringLiteral("色彩模式"), QStringLiteral("2")));
    ASSERT_TRUE(write_setting_file(path, QStringLiteral("白色透明"), QStringLiteral("-16777215")));
    for (const QString& key : keys) {
        const QString expected = key == QStringLiteral("色彩模式")   ? QStringLiteral("2")
                                 : key == QStringLiteral("白色透明") ? QStringLiteral("-16777215")
                                                                     : key + QStringLiteral("的值");
        EXPECT_EQ(read_setting_file(path, key), expected) << key.toStdString();
    }
    const QByteArray bytes = file_bytes(path);
    EXPECT_EQ(bytes.count(gbk(QStringLiteral("[设置]"))), 1);
    // Ten keys and one header make 11 line ends. Had a change added a second line instead of
    // replacing the first, there would be more. The next check counts bare line feeds: the same
    // number means that each belongs to a CR LF pair.
    EXPECT_EQ(bytes.count("\r\n"), keys.size() + 1);
    EXPECT_EQ(bytes.count('\n'), keys.size() + 1);
}

// A value that would break its line is not written: it could not read back, and its second
// line would become a key or a section of its own.
TEST(SettingsFile, LineBreakInValueIsRefused) {
    // The second value has only a carriage return, at its very end, so looking for line feeds
    // alone would not catch it. The third tries to bring in a section header and a key of its own.
    const QString values[] = {QStringLiteral("a\nb"), QStringLiteral("a\r"),
                              QStringLiteral("D:\\x\r\n[设置]\r\n色差值=999")};
    for (const QString& value : values) {
        test::TestPlatform tp;
        const QString path = tp.path_of(QStringLiteral("boot.ini"));
        const QByteArray before = gbk(QStringLiteral("[设置]\r\n保存目录=/old\r\n"));
        put_file(path, before);
        EXPECT_FALSE(write_setting_file(path, QStringLiteral("保存目录"), value));
        EXPECT_EQ(file_bytes(path), before);
        // ini_with_value has no flag for a refusal: it hands back the content unchanged.
        // write_setting_file is the one that reports it, by returning false.
        EXPECT_EQ(ini_with_value(before, QStringLiteral("设置"), QStringLiteral("保存目录"), value), before);
        // With the third value, 999 here would mean that its last line had become a real setting.
        EXPECT_EQ(read_setting_file(path, QStringLiteral("色差值"), QStringLiteral("none")), QStringLiteral("none"));
    }
}

// A named pipe in the place of the settings file is neither waited on nor replaced: the
// settings read as missing and a write fails quietly.
TEST(SettingsFile, NamedPipeIsNeitherReadNorReplaced) {
    test::TestPlatform tp;
    const QString path = tp.path_of(QStringLiteral("boot.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(read_setting_file(path, QStringLiteral("分辨率"), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_FALSE(write_setting_file(path, QStringLiteral("分辨率"), QStringLiteral("600")));
    EXPECT_FALSE(QFileInfo(path).isFile());
    EXPECT_EQ(folder_entries(tp.folder()), QStringList{QStringLiteral("boot.ini")});
}

// A file far larger than settings is not taken for them, nor replaced by a short one.
TEST(SettingsFile, OversizedFileIsNeitherReadNorOverwritten) {
    test::TestPlatform tp;
    const QString path = tp.path_of(QStringLiteral("boot.ini"));
    // The section and key at the front are well formed, so the key would be found if the file were
    // read. Getting "none" below therefore comes from the size, 2,097,152 bytes of filler after
    // the first two lines.
    const QByteArray big = gbk(QStringLiteral("[设置]\r\n分辨率=300\r\n")) + QByteArray(2 << 20, 'x');
    put_file(path, big);
    EXPECT_EQ(read_setting_file(path, QStringLiteral("分辨率"), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_FALSE(write_setting_file(path, QStringLiteral("分辨率"), QStringLiteral("600")));
    EXPECT_EQ(file_bytes(path), big);
    EXPECT_EQ(folder_entries(tp.folder()), QStringList{QStringLiteral("boot.ini")});
}

// A program folder that cannot hold files: under a plain file (fails for root too), or
// "boot.ini" itself being a folder.
TEST(SettingsFile, ImpossiblePlaceFailsQuietly) {
    test::TestPlatform tp;
    const QString plain = tp.path_of(QStringLiteral("plain"));
    put_file(plain, "not a folder");
    // Taking away write permission would not do, as root may write regardless; a path that leads
    // through a plain file fails for every user.
    const QString under_file = plain + QStringLiteral("/boot.ini");
    EXPECT_FALSE(write_setting_file(under_file, QStringLiteral("分辨率"), QStringLiteral("300")));
    EXPECT_EQ(read_setting_file(under_file, QStringLiteral("JPG质量"), QStringLiteral("10")), QStringLiteral("10"));
    EXPECT_EQ(file_bytes(plain), QByteArray("not a folder"));

    // Here the containing folder is writable, but the name is taken by a folder, which a file
    // cannot be opened as or renamed over.
    const QString folder_named_ini = tp.path_of(QStringLiteral("boot.ini"));
    ASSERT_TRUE(QDir().mkdir(folder_named_ini));
    EXPECT_FALSE(write_setting_file(folder_named_ini, QStringLiteral("分辨率"), QStringLiteral("300")));
    EXPECT_EQ(read_setting_file(folder_named_ini, QStringLiteral("分辨率"), QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_TRUE(QFileInfo(folder_named_ini).isDir());
    // Also shows that the failed write left no temporary file beside the folder.
    EXPECT_EQ(folder_entries(tp.folder()), (QStringList{QStringLiteral("boot.ini"), QStringLiteral("plain")}));
}

// The process may write only a few bytes per file, as on a full disk: the write fails, the
// old file is whole, and no half-written file is left behind.
TEST(SettingsFile, FullDiskLeavesOldFileWhole) {
    test::TestPlatform tp;
    const QString path = tp.path_of(QStringLiteral("boot.ini"));
    // The comment lines bring the file to 2110 bytes, and changing 300 to 600 keeps that length.
    // The new content is thus well over the 512 bytes allowed below, so the write cannot complete;
    // a short file would fit and the test would prove nothing.
    QByteArray before = gbk(QStringLiteral("[设置]\r\n分辨率=300\r\n"));
    for (int i = 0; i < 200; ++i) before += gbk(QStringLiteral("; 第%1行\r\n").arg(i));
    // Has to come before the limit is lowered, which would stop this write too.
    put_file(path, before);

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Once ignored, the
    // write call returns an error instead, as it does on a full disk. This must be in place before
    // the limit is.
    const auto saved_signal = std::signal(SIGXFSZ, SIG_IGN);
    // Copied so that the hard limit stays as it was: only the soft limit is lowered, and a process
    // may raise that again without special rights.
    struct rlimit small = saved;
    small.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Only stored here and checked further down: the limit holds for the whole process, so it is
    // lifted before anything else is written or the test can end early.
    const bool written = write_setting_file(path, QStringLiteral("分辨率"), QStringLiteral("600"));
    // Undone in reverse order, so that the limit is never in force while the signal could end the
    // process.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, saved_signal);

    EXPECT_FALSE(written);
    EXPECT_EQ(file_bytes(path), before);
    EXPECT_EQ(read_setting_file(path, QStringLiteral("分辨率")), QStringLiteral("300"));
    EXPECT_EQ(folder_entries(tp.folder()), QStringList{QStringLiteral("boot.ini")});
}

// The replacement is a new file: it must keep what the old one had of its own, its access
// mode, and a "boot.ini" that links elsewhere keeps linking there.
TEST(SettingsFile, ReplacementKeepsModeAndLink) {
    test::TestPlatform tp;
    const QString path = tp.path_of(QStringLiteral("boot.ini"));
    put_file(path, gbk(QStringLiteral("[设置]\r\n分辨率=300\r\n")));
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path, mode));
    // Read back instead of using `mode`, since Qt also reports flags for the current user that
    // were not in the value set.
    const QFileDevice::Permissions before = QFile::permissions(path);
    ASSERT_TRUE(write_setting_file(path, QStringLiteral("分辨率"), QStringLiteral("600")));
    EXPECT_EQ(QFile::permissions(path), before);
    // A new file under the common umask 022 would be readable by everyone, so this catches a
    // replacement that kept its default mode.
    EXPECT_FALSE(QFile::permissions(path) & QFileDevice::ReadOther);

    const QString real = tp.path_of(QStringLiteral("real.ini"));
    const QString link = tp.path_of(QStringLiteral("link.ini"));
    put_file(real, gbk(QStringLiteral("[设置]\r\n分辨率=300\r\n")));
    ASSERT_TRUE(QFile::link(real, link));
    // Renaming a new file over the link's own path would turn the link into a plain file and leave
    // real.ini at 300. The two checks below look at both sides: the link is still a link, and the
    // value arrived in its target.
    ASSERT_TRUE(write_setting_file(link, QStringLiteral("分辨率"), QStringLiteral("72")));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(read_setting_file(real, QStringLiteral("分辨率")), QStringLiteral("72"));
}

// Written back, any file keeps the key just set, and a second key does not disturb the first.
TEST(SettingsFile, WrittenKeyReadsBackFromAnyFile) {
    // No expected output is given for these contents, only that keys survive being written, so a
    // new odd file can be added without working out its rewritten form. Several hold lines that
    // are almost the header, such as "[设置" without its closing bracket.
    const QByteArray files[] = {
        QByteArray(),
        kBom,
        kBom + QByteArray("\xEF\xBB\xBF[\xE8\xAE\xBE\xE7\xBD\xAE]\n"),
        kBom + QStringLiteral("锘縖设置]\n").toUtf8(),  // text whose GBK bytes look like the mark
        // Marks repeated before the section's header or a key: they do not count on reading,
        // nor once the file is rewritten as GBK.
        kBom + kBom + kBom + QStringLiteral("[设置]\n[=").toUtf8(),
        kBom + QStringLiteral("[设置]\n").toUtf8() + kBom + kBom + QStringLiteral("色差值=5\n").toUtf8(),
        QByteArray("\x84\x31\x95\x33") + gbk(QStringLiteral("[设置]\r\n色差值=5\r\n")),
        QByteArray("[\0]\n=\n==\n[", 10),
        gbk(QStringLiteral("[设置]=1\r\n[设置\r\n设置]\r\n[]\r\n")),
        QByteArray(300, '\n'),
        QByteArray("\r\r\r\r"),
    };
    for (const QByteArray& file : files) {
        const QString section = QStringLiteral("设置");
        // Works on bytes in memory, with no file involved. Where the content already has 色差值=5,
        // this must take effect over it.
        const QByteArray once = ini_with_value(file, section, QStringLiteral("色差值"), QStringLiteral("20"));
        EXPECT_EQ(ini_value(once, section, QStringLiteral("色差值")), QStringLiteral("20")) << file.toHex().data();
        // Takes the output of the first call as its input, so content that this code wrote itself
        // must also parse again, and adding 分辨率 must leave 色差值 at 20.
        const QByteArray twice = ini_with_value(once, section, QStringLiteral("分辨率"), QStringLiteral("300"));
        EXPECT_EQ(ini_value(twice, section, QStringLiteral("色差值")), QStringLiteral("20")) << file.toHex().data();
        EXPECT_EQ(ini_value(twice, section, QStringLiteral("分辨率")), QStringLiteral("300")) << file.toHex().data();
        // The result is GBK, but a file starting with the mark is read as UTF-8, and the Chinese
        // section and key names would no longer match. The row whose text turns into those bytes
        // in GBK is the one that puts this to the test.
        EXPECT_FALSE(twice.startsWith(kBom)) << file.toHex().data();
    }
}

}  // namespace
