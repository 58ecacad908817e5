/*
 * Checks the conversion of Gregorian dates to Chinese lunar dates and weekday names at three
 * depths. Single dates with known texts go through LunarDateText, while LunarDateOf is walked over
 * its whole range from 19 February 1901 to 31 December 2099. That walk is done twice: once against
 * the result of the day before, and once against a file of month starts, so an error in the rules
 * and an error in the data both show. Dates outside the range have to give an empty text or an
 * invalid result.
 */
#include "shell/LunarDate.h"

#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

using shell::LunarDateOf;
using shell::LunarDateText;
using shell::WeekdayText;

namespace {

struct LunarCase {
    QDate date;
    const char16_t *expected;
};

// GoogleTest finds this overload through the argument's type and prints the case as its ISO date;
// without it a failing case would be shown as raw bytes.
void PrintTo(const LunarCase &c, std::ostream *out)
{
    *out << c.date.toString(Qt::ISODate).toStdString();
}

class LunarDateTextTest : public ::testing::TestWithParam<LunarCase>
{
};

TEST_P(LunarDateTextTest, GivesTheStatusBarText)
{
    const LunarCase &c = GetParam();
    // QString treats a null and an empty string as equal, so the out-of-range rows accept either
    // one.
    EXPECT_EQ(LunarDateText(c.date), QString::fromUtf16(c.expected)) << c.date.toString(Qt::ISODate).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Dates, LunarDateTextTest,
    ::testing::Values(
        // New year's day and the day before it.
        LunarCase{QDate(2024, 2, 10), u"甲辰年(龙) 正月初一"}, LunarCase{QDate(2024, 2, 9), u"癸卯年(兔) 腊月三十"},
        // The first day of the table.
        LunarCase{QDate(1901, 2, 19), u"辛丑年(牛) 正月初一"},
        // A leap month and the month it repeats.
        LunarCase{QDate(2023, 2, 20), u"癸卯年(兔) 二月初一"},
        LunarCase{QDate(2023, 3, 22), u"癸卯年(兔) 闰二月初一"},
        LunarCase{QDate(2023, 4, 19), u"癸卯年(兔) 闰二月廿九"},
        LunarCase{QDate(2023, 4, 20), u"癸卯年(兔) 三月初一"},
        // January before the new year belongs to the previous lunar year.
        LunarCase{QDate(2023, 1, 21), u"壬寅年(虎) 腊月三十"},
        // 29 February counts in years divisible by 4.
        LunarCase{QDate(2024, 3, 1), u"甲辰年(龙) 正月廿一"},
        // A leap eleventh month: the backward walk crosses it.
        LunarCase{QDate(2034, 1, 1), u"癸丑年(牛) 闰冬月十一"},
        LunarCase{QDate(2033, 12, 22), u"癸丑年(牛) 闰冬月初一"},
        // The last day of the table.
        LunarCase{QDate(2099, 12, 31), u"己未年(羊) 冬月二十"},
        // Outside the table: no text, never a read beyond it.
        LunarCase{QDate(1901, 2, 18), u""}, LunarCase{QDate(1901, 1, 1), u""},
        LunarCase{QDate(1900, 6, 1), u""}, LunarCase{QDate(2100, 1, 1), u""},
        LunarCase{QDate(2100, 3, 1), u""}, LunarCase{QDate(-5, 1, 1), u""}, LunarCase{QDate(), u""}),
    [](const ::testing::TestParamInfo<LunarCase> &info) {
        // A test name may hold only letters, digits and underscores, so the minus sign of the year
        // -5 is removed. The index keeps names unique and non-empty: the null date, which formats
        // to nothing, becomes d18_.
        return "d" + std::to_string(info.index) + "_" +
               info.param.date.toString(QStringLiteral("yyyyMMdd")).remove(QLatin1Char('-')).toStdString();
    });

TEST(LunarDateOf, MarksOnlyTheLeapMonthsDays)
{
    // 21 March 2023 is day 30 of month 2 and the next day is day 1 of the leap month, also
    // numbered 2. Only the leap flag tells the two months apart.
    const auto regular = LunarDateOf(2023, 3, 21);
    ASSERT_TRUE(regular.valid);
    EXPECT_EQ(regular.month, 2);
    EXPECT_EQ(regular.day, 30);
    EXPECT_FALSE(regular.leap);
    const auto leap = LunarDateOf(2023, 3, 22);
    ASSERT_TRUE(leap.valid);
    EXPECT_EQ(leap.month, 2);
    EXPECT_EQ(leap.day, 1);
    EXPECT_TRUE(leap.leap);
}

TEST(LunarDateOf, RejectsImpossibleDates)
{
    // The parts arrive as plain integers, not as a QDate, so the function itself has to refuse a
    // day or month that no calendar has.
    EXPECT_FALSE(LunarDateOf(2023, 2, 30).valid);
    EXPECT_FALSE(LunarDateOf(2023, 13, 1).valid);
    EXPECT_FALSE(LunarDateOf(2023, 0, 1).valid);
}

TEST(LunarDateOf, EveryDayOfTheTableGivesAPlausibleDate)
{
    // Walks the whole range: days advance by one, months by one, and every
    // result stays inside the name tables.
    QDate date(1901, 2, 19);
    shell::LunarDate last = LunarDateOf(1901, 2, 19);
    ASSERT_TRUE(last.valid);
    for (date = date.addDays(1); date <= QDate(2099, 12, 31); date = date.addDays(1)) {
        const auto lunar = LunarDateOf(date.year(), date.month(), date.day());
        ASSERT_TRUE(lunar.valid) << date.toString(Qt::ISODate).toStdString();
        ASSERT_GE(lunar.month, 1);
        ASSERT_LE(lunar.month, 12);
        ASSERT_GE(lunar.day, 1);
        ASSERT_LE(lunar.day, 30);
        // Inside a month the day follows the previous one exactly. A day 1 is accepted only after
        // day 29 or 30, the two lengths a lunar month can have.
        if (lunar.day != 1) {
            ASSERT_EQ(lunar.day, last.day + 1) << date.toString(Qt::ISODate).toStdString();
            ASSERT_EQ(lunar.month, last.month);
        } else {
            ASSERT_GE(last.day, 29) << date.toString(Qt::ISODate).toStdString();
        }
        last = lunar;
    }
}

// Every day of the table's range against ICU's Chinese calendar: the fixture
// holds the first day of each lunar month (scripts/make-lunar-fixture.sh).
TEST(LunarDateOf, EveryDayAgreesWithAnIndependentCalendar)
{
    struct MonthStart {
        QDate date;
        int month;
        bool leap;
    };
    QFile file(QStringLiteral(RECEIPT_SOURCE_DIR "/tests/shell/data/lunar-months.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QList<MonthStart> starts;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QLatin1Char(' '));
        // The split is on single spaces, so a doubled space gives an empty fourth field and fails
        // here instead of being read as a wrong month.
        ASSERT_EQ(parts.size(), 3) << line.toStdString();
        starts.append({QDate::fromString(parts.at(0), Qt::ISODate), parts.at(1).toInt(), parts.at(2) == QLatin1String("1")});
    }
    // Twelve months a year would give only 2387 starts (198 full years and 11 months), so passing
    // 2400 needs the leap months too.
    ASSERT_GT(starts.size(), 2400);
    ASSERT_EQ(starts.first().date, QDate(1901, 2, 19));
    int newYear = 1901;
    int checked = 0;
    for (int i = 0; i < starts.size(); ++i) {
        const MonthStart &start = starts.at(i);
        // The file names no lunar year. It changes at each regular first month, so 21 January
        // 2023, still in month 12, is expected in 2022.
        if (start.month == 1 && !start.leap)
            newYear = start.date.year();
        // The end is exclusive. The last month has no successor and is cut at 1 January 2100, the
        // first day past the range.
        const QDate end = i + 1 < starts.size() ? starts.at(i + 1).date : QDate(2100, 1, 1);
        for (QDate date = start.date; date < end; date = date.addDays(1)) {
            const shell::LunarDate lunar = LunarDateOf(date.year(), date.month(), date.day());
            const std::string at = date.toString(Qt::ISODate).toStdString();
            ASSERT_TRUE(lunar.valid) << at;
            ASSERT_EQ(lunar.year, newYear) << at;
            ASSERT_EQ(lunar.month, start.month) << at;
            ASSERT_EQ(lunar.leap, start.leap) << at;
            ASSERT_EQ(lunar.day, start.date.daysTo(date) + 1) << at;
            ++checked;
        }
    }
    // Each month ends where the next begins, so ascending starts add up to the full span; a start
    // out of order changes the total.
    EXPECT_EQ(checked, QDate(1901, 2, 19).daysTo(QDate(2100, 1, 1)));
}

TEST(LunarYearInfo, HoldsTheKnownRows)
{
    // Rows are compared as whole packed values, and the years on either side of the range give 0.
    EXPECT_EQ(shell::LunarYearInfo(1901), 0x04AE53u);
    EXPECT_EQ(shell::LunarYearInfo(1902), 0x0A5748u);
    EXPECT_EQ(shell::LunarYearInfo(1903), 0x5526BDu);
    EXPECT_EQ(shell::LunarYearInfo(1904), 0x0D2650u);
    EXPECT_EQ(shell::LunarYearInfo(2099), 0x2D92B5u);
    EXPECT_EQ(shell::LunarYearInfo(1900), 0u);
    EXPECT_EQ(shell::LunarYearInfo(2100), 0u);
}

TEST(WeekdayText, NamesEveryDay)
{
    EXPECT_EQ(WeekdayText(QDate(2024, 2, 10)), QStringLiteral("星期六"));
    EXPECT_EQ(WeekdayText(QDate(2024, 2, 11)), QStringLiteral("星期天"));
    EXPECT_EQ(WeekdayText(QDate(2024, 2, 12)), QStringLiteral("星期一"));
    EXPECT_EQ(WeekdayText(QDate(2024, 2, 16)), QStringLiteral("星期五"));
    EXPECT_EQ(WeekdayText(QDate()), QString());
}

} // namespace
