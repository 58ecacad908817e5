// The two forms of a value inside an SQL-text piece.

#include "core/SqlText.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

TEST(SqlText, NumbersAreShortPlainAndLocaleFree)
{
    // Values are rounded to 15 significant digits, which turns 0.1 + 0.2 into 0.3 and
    // 123456789012345678 into 123456789012346000. Large and small values are written out without
    // an exponent, minus zero loses its sign, and infinity and NaN become the word NULL.
    const struct
    {
        double value;
        const char *text;
    } cases[] = {
        {0, "0"},          {-0.0, "0"},          {12.5, "12.5"},         {0.1 + 0.2, "0.3"},
        {1e20, "100000000000000000000"}, {1e-7, "0.0000001"}, {-1234.5, "-1234.5"},
        {123456789012345678.0, "123456789012346000"}, {2.675, "2.675"},
        {std::numeric_limits<double>::infinity(), "NULL"}, {std::numeric_limits<double>::quiet_NaN(), "NULL"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(core::SqlNumber(c.value).toStdString(), c.text) << c.value;
}

TEST(SqlText, TextsAreQuotedWithTheirQuotesDoubled)
{
    // A null QString becomes an empty SQL text, not NULL.
    EXPECT_EQ(core::SqlLiteral(QString()), "''");
    EXPECT_EQ(core::SqlLiteral(QStringLiteral("O'Neil")), "'O''Neil'");
    // Two quotes double to four, and the enclosing pair makes six.
    EXPECT_EQ(core::SqlLiteral(QStringLiteral("''")), "''''''");
    EXPECT_EQ(core::SqlLiteral(QStringLiteral("收款")), "'收款'");
}

// Unlike SqlLiteral, this adds no enclosing quotes. Quotes already doubled are doubled again, so a
// text must pass through it once only.
TEST(SqlText, EscapeSqlTextDoublesEverySingleQuote)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("O'Brien"), QStringLiteral("O''Brien")},
        {QStringLiteral("a''b"), QStringLiteral("a''''b")},
        {QStringLiteral("'"), QStringLiteral("''")},
        {QStringLiteral("张三"), QStringLiteral("张三")},
        {QStringLiteral("x' or '1'='1"), QStringLiteral("x'' or ''1''=''1")},
        {QStringLiteral("\"back\\slash\""), QStringLiteral("\"back\\slash\"")},
        {QString(), QString()},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(core::EscapeSqlText(input), expected) << input.toStdString();
}
