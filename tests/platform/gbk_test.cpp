// GBK text: the bytes the settings file, the debug log and the device report are made of.
#include <gtest/gtest.h>
#include <iconv.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/gbk.h"

using namespace varudo;

namespace {

QByteArray hex(const char* digits) { return QByteArray::fromHex(digits); }

struct Known {
    const char* name;
    QString text;
    QByteArray bytes;
};

// Texts and their code-page bytes, as the program's files hold them.
const Known kKnown[] = {
    {"section", QStringLiteral("设置"), hex("c9e8d6c3")},
    {"default_folder", QStringLiteral("扫描图片"), hex("c9a8c3e8cdbcc6ac")},
    {"key_line", QStringLiteral("分辨率=300"), hex("b7d6b1e6c2ca3d333030")},
    {"ascii", QStringLiteral("boot.ini\r\n"), QByteArray("boot.ini\r\n")},
    {"punctuation", QStringLiteral("·—【 】"), hex("a1a4a1aaa1be20a1bf")},
    {"euro_single_byte", QStringLiteral("€5"), hex("8035")},
    {"nul_inside", QString(QChar(u'a')) + QChar(u'\0') + QChar(u'b'), QByteArray("a\0b", 3)},
    {"empty", QString(), QByteArray()},
};

class KnownText : public ::testing::TestWithParam<Known> {};

TEST_P(KnownText, EncodesToCodePageBytesAndBack) {
    const Known& k = GetParam();
    EXPECT_EQ(to_gbk(k.text).toHex(), k.bytes.toHex());
    EXPECT_EQ(from_gbk(k.bytes), k.text);
}

INSTANTIATE_TEST_SUITE_P(Gbk, KnownText, ::testing::ValuesIn(kKnown),
                         [](const auto& info) { return std::string(info.param.name); });

struct Outside {
    const char* name;
    QString text;
    QByteArray gb18030;
};

// Characters the code page lacks are written in their GB18030 form, never as '?'.
const Outside kOutside[] = {
    {"emoji", QString::fromUcs4(U"\U0001F600"), hex("9439fc36")},
    {"extension_b", QString::fromUcs4(U"\U00020000"), hex("95328236")},
    {"hangul", QStringLiteral("한"), hex("83368433")},
};

class OutsideCodePage : public ::testing::TestWithParam<Outside> {};

TEST_P(OutsideCodePage, KeptInGb18030FormBetweenCodePageText) {
    const Outside& o = GetParam();
    const QString text = QStringLiteral("设置") + o.text + QStringLiteral("=1");
    const QByteArray bytes = to_gbk(text);
    EXPECT_EQ(bytes.toHex(), (hex("c9e8d6c3") + o.gb18030 + "=1").toHex());
    EXPECT_EQ(from_gbk(bytes), text);
}

INSTANTIATE_TEST_SUITE_P(Gbk, OutsideCodePage, ::testing::ValuesIn(kOutside),
                         [](const auto& info) { return std::string(info.param.name); });

// Every two-byte character of the code page (as the system's own GBK table knows it) keeps
// its bytes through a read and a write.
TEST(Gbk, EveryCodePageCharacterKeepsItsBytes) {
    iconv_t reference = iconv_open("UTF-32LE", "GBK");
    ASSERT_NE(reference, reinterpret_cast<iconv_t>(-1));
    int characters = 0;
    QStringList changed;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const char pair[2] = {char(lead), char(trail)};
            char* in = const_cast<char*>(pair);
            size_t in_left = 2;
            char out[8];
            char* dst = out;
            size_t out_left = sizeof out;
            iconv(reference, nullptr, nullptr, nullptr, nullptr);
            if (iconv(reference, &in, &in_left, &dst, &out_left) == size_t(-1) || in_left != 0) continue;
            ++characters;
            const QByteArray bytes(pair, 2);
            const QString text = from_gbk(bytes);
            if (text.size() == 0 || text.contains(QChar(0xFFFD)) || to_gbk(text) != bytes) {
                changed << QString::fromLatin1(bytes.toHex());
            }
        }
    }
    iconv_close(reference);
    EXPECT_GT(characters, 21000);
    EXPECT_TRUE(changed.isEmpty()) << changed.size() << " changed, first " << changed.value(0).toStdString();
}

// Every character outside the private-use areas survives a write and a read.
TEST(Gbk, EveryUnicodeCharacterSurvivesRoundTrip) {
    std::u32string all;
    for (char32_t c = 1; c < 0x110000; ++c) {
        if ((c >= 0xD800 && c < 0xF900) || c >= 0xF0000) continue;  // surrogates, private use
        all.push_back(c);
    }
    const QString text = QString::fromUcs4(all.data(), qsizetype(all.size()));
    const QString back = from_gbk(to_gbk(text));
    ASSERT_EQ(back.size(), text.size());
    qsizetype first_difference = -1;
    for (qsizetype i = 0; i < text.size() && first_difference < 0; ++i) {
        if (back[i] != text[i]) first_difference = i;
    }
    EXPECT_EQ(first_difference, -1);
}

struct Broken {
    const char* name;
    QByteArray bytes;
    QString text;
};

// Bytes that are no character read as U+FFFD, and reading goes on right after them.
const Broken kBroken[] = {
    {"lone_lead_byte_at_end", hex("c9"), QStringLiteral("\uFFFD")},
    {"ff_between_characters", hex("c9e8ffd6c3"), QStringLiteral("设\uFFFD置")},
    {"lead_byte_before_ascii", QByteArray("a\x81 b"), QStringLiteral("a\uFFFD b")},
    {"lead_byte_before_line_end", QByteArray("\x81\r\nx"), QStringLiteral("\uFFFD\r\nx")},
    {"four_byte_cut_off", hex("8130"), QStringLiteral("\uFFFD0")},
    {"four_byte_broken_inside", QByteArray("\x81\x30\x20\x30"), QStringLiteral("\uFFFD0 0")},
    {"only_ff", hex("ffff"), QStringLiteral("\uFFFD\uFFFD")},
};

class BrokenBytes : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenBytes, ReadAsReplacementAndResync) {
    const Broken& b = GetParam();
    EXPECT_EQ(from_gbk(b.bytes), b.text);
    // What was read can be written and read again unchanged.
    EXPECT_EQ(from_gbk(to_gbk(b.text)), b.text);
}

INSTANTIATE_TEST_SUITE_P(Gbk, BrokenBytes, ::testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Gbk, EveryByteMixReadsWithoutFailing) {
    QByteArray bytes;
    for (int round = 0; round < 4; ++round) {
        for (int b = 0; b < 256; ++b) {
            bytes.append(char(b));
            bytes.append(char((b * 37 + round) & 0xFF));
        }
    }
    const QString text = from_gbk(bytes);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_EQ(from_gbk(to_gbk(text)), text);
}

TEST(Gbk, HalfSurrogateIsWrittenAsReplacement) {
    QString text = QStringLiteral("a");
    text.append(QChar(0xD83D));  // high half without its low half
    text.append(QStringLiteral("b"));
    text.append(QChar(0xDE00));  // low half alone
    EXPECT_EQ(from_gbk(to_gbk(text)), QStringLiteral("a\uFFFDb\uFFFD"));
}

}  // namespace
