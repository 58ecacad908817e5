#pragma once

#include <QDate>
#include <QString>
#include <cstdint>

namespace shell {

// A date of the Chinese lunar calendar as the status bar names it.
struct LunarDate {
    bool valid = false; // false outside the table (before 1901-02-19, after 2099)
    int year = 0;       // the Gregorian year in which this lunar year began
    int month = 0;      // 1..12
    int day = 0;        // 1..30
    bool leap = false;  // a day of the repeated (leap) month
};

// One packed word per Gregorian year 1901..2099: bits 0-4 the day and bits 5-6
// the Gregorian month of the lunar new year, bits 19..7 the lengths of month
// positions 1..13 (set: 30 days, clear: 29), bits 20-23 the leap month.
inline constexpr int LunarFirstYear = 1901;
inline constexpr int LunarLastYear = 2099;
std::uint32_t LunarYearInfo(int year); // 0 outside the table

// "星期天" .. "星期六".
QString WeekdayText(const QDate &date);

// The lunar date of a Gregorian date; `valid` is false where the table has no row.
LunarDate LunarDateOf(int year, int month, int day);

// For example "甲辰年(龙) 正月初一"; empty outside the table.
QString LunarDateText(const QDate &date);
// Today's lunar date, for the status bar.
QString LunarDateText();

} // namespace shell
