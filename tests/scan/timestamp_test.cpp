// Time-stamp names: year unpadded, the other five fields with two digits each.
#include <gtest/gtest.h>

#include "scan/timestamp.h"

namespace varudo {
namespace {

struct NameCase {
    int year, month, day, hour, minute, second, ms;
    const char* expected;
};

TEST(TimestampName, FieldsAreRunTogetherWithTwoDigitsAfterTheYear) {
    const NameCase cases[] = {
        {2024, 1, 5, 9, 3, 7, 0, "20240105090307"},      {2024, 12, 31, 23, 59, 59, 0, "20241231235959"},
        {2024, 3, 1, 0, 0, 0, 0, "20240301000000"},       // midnight
        {2023, 10, 10, 10, 10, 10, 0, "20231010101010"},  // 10 itself is not padded
        {2024, 2, 29, 12, 0, 9, 999, "20240229120009"},   // milliseconds are dropped
        {999, 7, 8, 1, 2, 3, 0, "9990708010203"},        {45, 1, 1, 0, 0, 0, 0, "450101000000"},
        {1000, 1, 1, 0, 0, 1, 0, "10000101000001"},
    };
    for (const NameCase& c : cases) {
        const QDateTime moment(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second, c.ms));
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(timestamp_name(moment), QString::fromLatin1(c.expected));
    }
}

TEST(TimestampName, SameSecondGivesSameNameAndNextSecondDiffers) {
    const QDateTime first(QDate(2024, 1, 5), QTime(9, 3, 7, 10));
    EXPECT_EQ(timestamp_name(first), timestamp_name(first.addMSecs(900)));
    EXPECT_NE(timestamp_name(first), timestamp_name(first.addMSecs(1000)));
    // Crossing midnight of the year's last day rolls every field over.
    const QDateTime last(QDate(2024, 12, 31), QTime(23, 59, 59));
    EXPECT_EQ(timestamp_name(last.addSecs(1)), QStringLiteral("20250101000000"));
}

TEST(TimestampName, HoldsOnlyDigitsAndFourteenOfThemForFourDigitYears) {
    QDateTime moment(QDate(2024, 1, 1), QTime(0, 0, 0));
    for (int step = 0; step < 400; ++step) {
        const QString name = timestamp_name(moment);
        ASSERT_EQ(name.size(), 14) << name.toStdString();
        for (QChar ch : name) ASSERT_TRUE(ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) << name.toStdString();
        moment = moment.addSecs(97 * 3607 + 11);  // walks through many field values
    }
}

}  // namespace
}  // namespace varudo
