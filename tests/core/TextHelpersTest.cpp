#include "core/TextHelpers.h"

#include <gtest/gtest.h>

namespace
{

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(static_cast<char>(v));
    return bytes;
}

} // namespace

TEST(TextHelpers, MakeNameCodeTable)
{
    const std::pair<const char16_t *, const char16_t *> cases[] = {
        {u"", u""},
        {u"张三", u"ZS"},
        {u"王小明", u"WXM"},
        {u"产品A1", u"CPA1"},
        {u"abc 123", u"abc 123"},       // ASCII stays, lower case included
        {u"啊", u"A"},                  // first first-level character (B0A1, 1601)
        {u"座", u"Z"},                  // last first-level character (D7F9, 5589)
        {u"亍", u"C"},                  // first second-level character (D8A1)
        {u"丨", u"["},                  // a radical (D8AD)
        {u"齄", u"Z"},                  // last second-level character (F7FE)
        {u"张，三！", u"Z，S！"},       // full-width punctuation stays
        {u"北京（朝阳）", u"BJ（CY）"}, // 朝 reads cháo first
        {u"陶喆", u"T喆"},              // GBK outside GB2312 stays whole
        {u"喆张三", u"喆ZS"},
        {u"a😀b", u"a?b"}, // not in GBK: one question mark
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(core::MakeNameCode(QString::fromUtf16(name)), QString::fromUtf16(expected))
            << QString::fromUtf16(name).toStdString();
}

TEST(TextHelpers, GetPinyinInitialsWalksBytes)
{
    struct Case {
        QByteArray bytes;
        QByteArray expectedGbk;
    };
    const Case cases[] = {
        // 张 D5C5, 三 C8FD
        {Bytes({0xD5, 0xC5, 0xC8, 0xFD}), "ZS"},
        // Second byte below 0xA1 after a high first byte: copied unchanged.
        {Bytes({0xB0, 0x41}), Bytes({0xB0, 0x41})},
        // First byte 0xF8 or above: no GB2312 character row, copied unchanged.
        {Bytes({0xF8, 0xA1}), Bytes({0xF8, 0xA1})},
        {Bytes({0xFE, 0xFE}), Bytes({0xFE, 0xFE})},
        // Symbol rows of GB2312 (zone 1 to 15): copied unchanged.
        {Bytes({0xA1, 0xA2}), Bytes({0xA1, 0xA2})},
        // Codes 5590 to 5594 (after the last first-level character): no
        // second-level entry either, copied unchanged.
        {Bytes({0xD7, 0xFA}), Bytes({0xD7, 0xFA})},
        // A lone high byte at the end.
        {Bytes({'A', 0xD5}), Bytes({'A', 0xD5})},
        // Second-level radicals D8AF and D8BC.
        {Bytes({0xD8, 0xAF, 0xD8, 0xBC}), "[["},
        // First and last entries of row F7.
        {Bytes({0xF7, 0xA1, 0xF7, 0xFE}), "AZ"},
        // Every first-level boundary letter starts at its code.
        {Bytes({0xB0, 0xC4, 0xB0, 0xC5}), "AB"}, // 1636 A, 1637 B
    };
    for (const Case &c : cases) {
        EXPECT_EQ(core::GetPinyinInitials(c.bytes), core::FromGbk(c.expectedGbk))
            << c.bytes.toHex().toStdString();
    }
}

TEST(TextHelpers, FirstLevelBoundariesStartTheirLetter)
{
    const std::pair<int, char> boundaries[] = {
        {1601, 'A'}, {1637, 'B'}, {1833, 'C'}, {2078, 'D'}, {2274, 'E'}, {2302, 'F'},
        {2433, 'G'}, {2594, 'H'}, {2787, 'J'}, {3106, 'K'}, {3212, 'L'}, {3472, 'M'},
        {3635, 'N'}, {3722, 'O'}, {3730, 'P'}, {3858, 'Q'}, {4027, 'R'}, {4086, 'S'},
        {4390, 'T'}, {4558, 'W'}, {4684, 'X'}, {4925, 'Y'}, {5249, 'Z'},
    };
    const auto bytesOf = [](int code) { return Bytes({code / 100 + 0xA0, code % 100 + 0xA0}); };
    char previous = 0;
    for (const auto &[code, letter] : boundaries) {
        EXPECT_EQ(core::GetPinyinInitials(bytesOf(code)), QString(QLatin1Char(letter))) << code;
        if (previous && code % 100 != 1) {
            EXPECT_EQ(core::GetPinyinInitials(bytesOf(code - 1)), QString(QLatin1Char(previous))) << code - 1;
        }
        previous = letter;
    }
    EXPECT_EQ(core::GetPinyinInitials(bytesOf(5589)), QStringLiteral("Z"));
}

TEST(TextHelpers, GbkRoundTrip)
{
    const QString text = QStringLiteral("收款收据 ABC 123 ￥€");
    EXPECT_EQ(core::FromGbk(core::ToGbk(text)), text);
    EXPECT_EQ(core::ToGbk(QStringLiteral("张")), Bytes({0xD5, 0xC5}));
    EXPECT_EQ(core::FromGbk(Bytes({'a', 0xFF, 'b'})), QStringLiteral("a\uFFFDb"));
}

TEST(TextHelpers, BirthDateFromIdCardTable)
{
    const std::pair<const char *, const char *> cases[] = {
        {"", ""},
        {"110105850307123", "1985-03-07"},
        {"110105199001310012", "1990-01-31"},
        {"11010519900131001X", "1990-01-31"},
        {"110105851307123", ""},    // month 13
        {"110105200002300012", ""}, // 30 February
        {"110105200002290012", "2000-02-29"},
        {"11010519900131001", ""},   // 17 characters
        {"1101051990013100123", ""}, // 19 characters
        {"110105AB0307123", ""},     // letters in the year
        {"110105850000123", ""},     // month 00
    };
    for (const auto &[number, expected] : cases)
        EXPECT_EQ(core::BirthDateFromIdCard(QLatin1String(number)), QLatin1String(expected)) << number;
}
