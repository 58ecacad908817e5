/*
 * Pins down how amounts are rounded, written in Chinese capitals, split into the boxes of a
 * receipt, checked against a limit and turned into text. Rounding comes first in the other forms:
 * 1.005 becomes 1.01, is written 壹元零壹分 and puts 1 in box 0. An amount too large to round yields
 * empty text in the capitals and in the boxes alike. The tables stream the failing input after
 * each expectation, since the line of the macro is the same for a whole table. One test changes
 * the process-wide session and has to put it back.
 */
#include "core/AmountRules.h"

#include "core/ClientSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(AmountRules, RoundAmountTable)
{
    struct Case {
        // Zero to 6 is a count of decimals, -1 leaves the value as it is, and 7 or -2 falls back
        // to two decimals.
        int decimals;
        double value;
        double expected;
    };
    // Halves go away from zero and are judged by the decimal number as typed, not by its binary
    // value. The double nearest to 2.675 lies slightly below it, so plain scaling and cutting
    // would give 2.67 where 2.68 is wanted; 1.005 and 1.0005 are of the same sort.
    const Case cases[] = {
        {2, 2.675, 2.68},
        {2, -2.675, -2.68},
        {2, 1.005, 1.01},
        {2, -1.005, -1.01},
        {2, 1.004, 1.0},
        {2, 0.0, 0.0},
        {2, -0.004, 0.0},
        {2, 0.005, 0.01},
        {0, 2.5, 3.0},
        {0, -2.5, -3.0},
        {0, 2.4999, 2.0},
        {1, 0.05, 0.1},
        {3, 1.0005, 1.001},
        {6, 1.2345675, 1.234568},
        {7, 1.23456789, 1.23}, // any other count means two decimals
        {-2, 1.23456789, 1.23},
        {-1, 1.23456789, 1.23456789},
        {2, 123456789012.345, 123456789012.35},
    };
    // EXPECT_DOUBLE_EQ allows four units in the last place. At 123456789012.35 that is about
    // 0.00006, still far less than a cent, so a wrong rounding shows.
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(core::RoundAmount(c.decimals, c.value), c.expected) << c.decimals << " " << c.value;
}

TEST(AmountRules, RoundAmountLeavesValuesBeyondTheIntegerRangeUnrounded)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 0.25 * 64 is 16, the gap between doubles at 1e17, so the first value is the next double
    // after 1e17. 9.3e16 is just too large: times 100 it is 9.3e18, while a signed 64-bit integer
    // ends near 9.22e18.
    const double huge[] = {1e17 + 0.25 * 64, -1e17, 1e300, -1e300, 9.3e16, inf, -inf};
    for (double value : huge) {
        EXPECT_EQ(core::RoundAmount(2, value), value) << value;
        EXPECT_FALSE(core::TryRoundAmount(2, value).has_value()) << value;
    }
    // NaN is unequal to itself, so in the loop above EXPECT_EQ would fail even on a correct
    // result.
    EXPECT_TRUE(std::isnan(core::RoundAmount(2, nan)));
    EXPECT_FALSE(core::TryRoundAmount(2, nan).has_value());
    // The largest amounts that still scale into 64 bits are rounded.
    EXPECT_TRUE(core::TryRoundAmount(2, 9.2e16).has_value());
    // The limit applies to the scaled value and so moves with the decimals: with none, 9.2e18
    // still fits, whereas two decimals end near 9.22e16.
    EXPECT_TRUE(core::TryRoundAmount(0, 9.2e18).has_value());
    EXPECT_FALSE(core::TryRoundAmount(0, 9.3e18).has_value());
    // Decimals -1 never scale.
    EXPECT_EQ(core::RoundAmount(-1, 1e300), 1e300);
}

TEST(AmountRules, AmountToCNWorkedResults)
{
    // Digits are read in groups of four, and a run of zeros inside the number is spoken as one 零:
    // 100500 is 壹拾万零伍佰. 元整 closes an amount without a fraction, a missing 角 before 分 leaves 零
    // (10.05), and below one yuan the 元 part is dropped (0.05). -0.004 rounds to zero and so loses
    // its 负. The last row ends in 568, not 567, because doubles of that size are 2 apart and the
    // literal is stored as the even neighbour.
    const std::pair<double, const char16_t *> cases[] = {
        {0, u"零元整"},
        {0.05, u"伍分"},
        {0.5, u"伍角"},
        {10.5, u"壹拾元伍角"},
        {100.05, u"壹佰元零伍分"},
        {1001, u"壹仟零壹元整"},
        {1234.56, u"壹仟贰佰叁拾肆元伍角陆分"},
        {100500, u"壹拾万零伍佰元整"},
        {100010000, u"壹亿零壹万元整"},
        {-1234.5, u"负壹仟贰佰叁拾肆元伍角"},
        {-0.5, u"负伍角"},
        {1.005, u"壹元零壹分"},
        // Edge cases of the rules.
        {100000000, u"壹亿元整"},
        {100000001, u"壹亿零壹元整"},
        {1000000010, u"壹拾亿零壹拾元整"},
        {0.004, u"零元整"},
        {-0.004, u"零元整"},
        {0.01, u"壹分"},
        {0.1, u"壹角"},
        {0.15, u"壹角伍分"},
        {1, u"壹元整"},
        {10, u"壹拾元整"},
        {10.05, u"壹拾元零伍分"},
        {101010.1, u"壹拾万壹仟零壹拾元壹角"},
        {1000010, u"壹佰万零壹拾元整"},
        {123.45, u"壹佰贰拾叁元肆角伍分"},
        {-100, u"负壹佰元整"},
        {-0.05, u"负伍分"},
        {20000000000.0, u"贰佰亿元整"},
        {1000000000000.0, u"壹万亿元整"},
        {1000100000000.0, u"壹万亿零壹亿元整"},
        {10000000000000000.0, u"壹亿亿元整"},
        {12345678901234567.0, u"壹亿亿贰仟叁佰肆拾伍万亿陆仟柒佰捌拾玖亿零壹佰贰拾叁万肆仟伍佰陆拾捌元整"},
    };
    for (const auto &[amount, expected] : cases)
        EXPECT_EQ(core::AmountToCN(amount), QString::fromUtf16(expected)) << amount;
}

TEST(AmountRules, AmountToCNIsEmptyWhenTheAmountCannotBeWritten)
{
    // QString() compares equal to any empty string, so the test asks for no text and not for a
    // null string.
    const double values[] = {
        1e17, // 18 integer digits
        -1e17,
        9.3e16, // 17 digits, but too large to round
        1e300,
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
    };
    for (double value : values)
        EXPECT_EQ(core::AmountToCN(value), QString()) << value;
    // 9.2e16 also has 17 digits, but 9.2e18 hundredths fit into 64 bits, so here the rounding
    // range decides and not the digit count.
    EXPECT_FALSE(core::AmountToCN(9.2e16).isEmpty());
}

TEST(AmountRules, AmountTextValueReadsTypedText)
{
    EXPECT_DOUBLE_EQ(core::AmountTextValue(QStringLiteral("1,234.56")), 1234.56);
    EXPECT_DOUBLE_EQ(core::AmountTextValue(QStringLiteral(" -7.5 ")), -7.5);
    EXPECT_DOUBLE_EQ(core::AmountTextValue(QStringLiteral("abc")), 0);
    EXPECT_DOUBLE_EQ(core::AmountTextValue(QString()), 0);
    EXPECT_DOUBLE_EQ(core::AmountTextValue(QStringLiteral("nan")), 0);
    EXPECT_DOUBLE_EQ(core::AmountTextValue(QStringLiteral("inf")), 0);
}

TEST(AmountRules, BoxesWithCurrencySign)
{
    const QString yuan = QStringLiteral("￥");
    struct Case {
        double amount;
        // Index 0 is the 分 box, 1 is 角 and 2 is 元, so a row reads from right to left compared with
        // the number.
        std::array<const char16_t *, 14> boxes;
    };
    // An amount has at least three digits, so 7 is split as 007 and the sign follows in box 3. A
    // minus takes the box left of the highest digit and pushes ￥ one further. The last box holds
    // whatever is left: 123456789012.34 has 14 digits, 13 fill boxes 0 to 12, and box 13 shows ￥
    // and 1 together.
    const Case cases[] = {
        {1234.5, {u"0", u"5", u"4", u"3", u"2", u"1", u"￥", u"", u"", u"", u"", u"", u"", u""}},
        {-1234.5, {u"0", u"5", u"4", u"3", u"2", u"1", u"-", u"￥", u"", u"", u"", u"", u"", u""}},
        {7, {u"0", u"0", u"7", u"￥", u"", u"", u"", u"", u"", u"", u"", u"", u"", u""}},
        {0, {u"0", u"0", u"0", u"￥", u"", u"", u"", u"", u"", u"", u"", u"", u"", u""}},
        {123456789012.34,
         {u"4", u"3", u"2", u"1", u"0", u"9", u"8", u"7", u"6", u"5", u"4", u"3", u"2", u"￥1"}},
        {-12345678901.2,
         {u"0", u"2", u"1", u"0", u"9", u"8", u"7", u"6", u"5", u"4", u"3", u"2", u"1", u"￥-"}},
    };
    for (const Case &c : cases) {
        for (int position = 0; position < 14; ++position)
            EXPECT_EQ(core::AmountDigitWithSign(position, c.amount, yuan),
                      QString::fromUtf16(c.boxes[position]))
                << c.amount << " box " << core::kAmountBoxColumns[position];
    }
    // Positions outside 0 to 13 give empty text instead of reaching past the boxes.
    EXPECT_EQ(core::AmountDigitWithSign(14, 1234.5, yuan), QString());
    EXPECT_EQ(core::AmountDigitWithSign(-1, 1234.5, yuan), QString());
    // Without a currency sign the box left of the highest digit stays empty.
    EXPECT_EQ(core::AmountDigitWithSign(3, 7, QString()), QString());
    // 1234.50 fills boxes 0 to 5, so the minus stands in box 6 whether or not there is a currency
    // sign.
    EXPECT_EQ(core::AmountDigitWithSign(6, -1234.5, QString()), QStringLiteral("-"));
    // Rounded before it is split: 1.005 fills the boxes of 1.01.
    EXPECT_EQ(core::AmountDigitWithSign(0, 1.005, yuan), QStringLiteral("1"));
}

TEST(AmountRules, BoxesWithoutCurrencySign)
{
    struct Case {
        int position;
        double amount;
        const char *expected;
    };
    // Here box 9 is the last and takes all remaining digits: 123456789012.34 leaves 12345 after
    // nine boxes. 1234567.00 has just nine digits, so box 9 stays empty, while 12345678.00 has ten
    // and puts its 1 there.
    const Case cases[] = {
        {0, 1234.5, "0"},          {1, 1234.5, "5"},   {2, 1234.5, "4"},
        {3, 1234.5, "3"},          {5, 1234.5, "1"},   {6, 1234.5, ""},
        {6, -1234.5, "-"},         {7, -1234.5, ""},   {9, 123456789012.34, "12345"},
        {8, 123456789012.34, "6"}, {9, 1234567.0, ""}, {9, 12345678.0, "1"},
        {10, 123456789012.34, ""}, {-1, 1.0, ""},      {2, 1.005, "1"},
        {0, 1.005, "1"},           {2, 1234.5, "4"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(core::AmountDigitAt(c.position, c.amount), QLatin1String(c.expected))
            << c.position << " " << c.amount;
    EXPECT_EQ(core::AmountDigitAt(0, std::numeric_limits<double>::quiet_NaN()), QString());
}

TEST(AmountRules, BoxesAreEmptyWhereTheCapitalsAre)
{
    const double values[] = {
        1e17, -1e17, 9.3e16, 1e300, -1e300, std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
    };
    for (double value : values) {
        EXPECT_EQ(core::AmountToCN(value), QString()) << value;
        for (int position = 0; position < 14; ++position) {
            EXPECT_EQ(core::AmountDigitWithSign(position, value, QStringLiteral("￥")), QString())
                << value << " box " << position;
            EXPECT_EQ(core::AmountDigitAt(position, value), QString()) << value << " box " << position;
        }
    }
    // The largest amount that still rounds fills both.
    EXPECT_FALSE(core::AmountToCN(9.2e16).isEmpty());
    // In hundredths this is 9.2e18, a number of 19 digits. Thirteen go to boxes 0 to 12 and the
    // leading six stay together in box 13.
    EXPECT_EQ(core::AmountDigitWithSign(13, 9.2e16, QStringLiteral("￥")), QStringLiteral("￥920000"));
    // Nine digits go to boxes 0 to 8, which leaves ten for box 9.
    EXPECT_EQ(core::AmountDigitAt(9, 9.2e16), QStringLiteral("9200000000"));
}

TEST(AmountRules, ReceiptAmountsBeyondTenTrillionAreRefused)
{
    const QString refused = QStringLiteral("超出范围，不能超过10000000000000（10万亿）！");
    struct Case {
        double amount;
        bool accepted;
    };
    // The limit itself is accepted with either sign. Doubles near 1e13 are about 0.002 apart, so
    // adding 0.01 really gives a larger value. NaN needs its own row because a test such as amount
    // > limit is false for it.
    const Case cases[] = {
        {0, true},
        {1234.56, true},
        {-1234.56, true},
        {1e13, true},
        {-1e13, true},
        {1e13 + 0.01, false},
        {-1e13 - 0.01, false},
        {1e300, false},
        {std::numeric_limits<double>::infinity(), false},
        {-std::numeric_limits<double>::infinity(), false},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(core::CheckReceiptAmount(c.amount), c.accepted ? QString() : QStringLiteral("金额") + refused)
            << c.amount;
    }
    // The second argument replaces 金额 at the head of the message; the rest stays the same.
    EXPECT_EQ(core::CheckReceiptAmount(2e13, QStringLiteral("合计金额")), QStringLiteral("合计金额") + refused);
    // Whatever is accepted can be written in the boxes and in capitals.
    EXPECT_FALSE(core::AmountToCN(1e13).isEmpty());
    // 1e13 is 1 and 15 zeros in hundredths. Thirteen zeros fill boxes 0 to 12, and 100 remains
    // behind the two signs.
    EXPECT_EQ(core::AmountDigitWithSign(13, -1e13, QStringLiteral("￥")), QStringLiteral("￥-100"));
}

TEST(AmountRules, DigitToCNTable)
{
    // One digit or a single minus has its own character. Other text, including an empty box or two
    // characters, becomes 零 and is not reported as an error.
    const std::pair<const char *, const char16_t *> cases[] = {
        {"0", u"零"},  {"1", u"壹"}, {"2", u"贰"}, {"3", u"叁"},  {"4", u"肆"}, {"5", u"伍"},
        {"6", u"陆"},  {"7", u"柒"}, {"8", u"捌"}, {"9", u"玖"},  {"-", u"负"}, {"", u"零"},
        {"12", u"零"}, {"a", u"零"}, {".", u"零"}, {"--", u"零"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(core::DigitToCN(QLatin1String(text)), QString::fromUtf16(expected)) << text;
    EXPECT_EQ(core::DigitToCN(QStringLiteral("￥")), QStringLiteral("零"));
}

TEST(AmountRules, TextForms)
{
    struct Case {
        double value;
        const char *general;
        const char *pattern;
        const char *oneDecimal;
    };
    // The general form keeps 15 significant digits, which turns 0.1 + 0.2 into 0.3 and rounds
    // 123456789012345.6 to a whole number. The fixed forms show more: that double is stored as
    // 123456789012345.59375, hence .59. They also drop the minus once a value rounds to zero, as
    // -0.001 does.
    const Case cases[] = {
        {12.5, "12.5", "12.50", "12.5"},
        {8.2, "8.2", "8.20", "8.2"},
        {0, "0", "0.00", "0.0"},
        {-0.0, "0", "0.00", "0.0"},
        {-1234.5, "-1234.5", "-1234.50", "-1234.5"},
        {0.1 + 0.2, "0.3", "0.30", "0.3"},
        {1e20, "1E20", "100000000000000000000.00", "100000000000000000000.0"},
        {1.5e-7, "1.5E-7", "0.00", "0.0"},
        {123456789012345.6, "123456789012346", "123456789012345.59", "123456789012345.6"},
        {-0.001, "-0.001", "0.00", "0.0"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(core::GeneralFloatText(c.value), QLatin1String(c.general)) << c.value;
        EXPECT_EQ(core::FormatAmountPattern(c.value), QLatin1String(c.pattern)) << c.value;
        EXPECT_EQ(core::FormatOneDecimal(c.value), QLatin1String(c.oneDecimal)) << c.value;
    }
}

TEST(AmountRules, RoundAmountText)
{
    EXPECT_EQ(core::RoundAmountText(2.675, 2), QStringLiteral("2.68"));
    // Rounds to 12.50 and then loses the trailing zero; the zero of 10 below stands before the
    // point and stays.
    EXPECT_EQ(core::RoundAmountText(12.499, 2), QStringLiteral("12.5"));
    EXPECT_EQ(core::RoundAmountText(3 * 0.1, 2), QStringLiteral("0.3"));
    EXPECT_EQ(core::RoundAmountText(10.0, 0), QStringLiteral("10"));
    // Line amount: quantity times price read back from the rounded text.
    EXPECT_DOUBLE_EQ(core::RoundAmountText(3 * 1.335, 2).toDouble(), 4.01);
}

TEST(AmountRules, SessionSettingsDecimalsAndCurrencySign)
{
    // The settings belong to the whole process, so they are saved here and restored at the end.
    // Use EXPECT and not ASSERT in between: a failing ASSERT returns at once and would leave the
    // changed values to later tests.
    core::ClientSession &session = core::Session();
    const int savedDecimals = session.point_amt;
    const QString savedSign = session.amtunit;
    session.point_amt = 1;
    session.amtunit = QStringLiteral("￥");
    // Without a second argument the decimals come from point_amt, so 12.25 is rounded to one
    // decimal.
    EXPECT_EQ(core::RoundAmountText(12.25), QStringLiteral("12.3"));
    EXPECT_EQ(core::AmountDigitWithSign(3, 7), QStringLiteral("￥"));
    session.point_amt = 2;
    session.amtunit.clear();
    EXPECT_EQ(core::RoundAmountText(12.255), QStringLiteral("12.26"));
    // Box 3 is left of the highest digit of 7.00 and showed ￥ above; with amtunit cleared it is
    // empty.
    EXPECT_EQ(core::AmountDigitWithSign(3, 7), QString());
    session.point_amt = savedDecimals;
    session.amtunit = savedSign;
}

TEST(AmountRules, ReportFunctionsExamples)
{
    // What the report templates receive from AmtToNum, NumToCN and AmtToCN.
    EXPECT_EQ(core::AmountDigitAt(2, 1234.5), QStringLiteral("4"));
    // A negative amount yields "-" in one of its boxes, and DigitToCN has to turn that text into 负
    // instead of 零.
    EXPECT_EQ(core::DigitToCN(QStringLiteral("-")), QStringLiteral("负"));
    EXPECT_EQ(core::AmountToCN(123.45), QStringLiteral("壹佰贰拾叁元肆角伍分"));
}
