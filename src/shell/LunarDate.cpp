/*
 * Converts Gregorian dates to the Chinese lunar calendar from a table with one packed word per
 * year, and builds the weekday and lunar texts. LunarDateOf compares the date with that year's
 * lunar new year and then walks month by month, forward through the year's own word or backward
 * through the previous year's. LunarDateText turns the result into names. Dates the table does not
 * cover come back as an invalid result or an empty text. There is no shared mutable state.
 */
#include "LunarDate.h"

#include <array>

namespace shell {

namespace {

// Generated from ICU's Chinese calendar by tools/GenLunarYearInfo.cpp.
constexpr std::array<std::uint32_t, LunarLastYear - LunarFirstYear + 1> kLunarYearInfo = {
    0x04AE53, 0x0A5748, 0x5526BD, 0x0D2650, 0x0D9544, 0x46AAB9, 0x056A4D, 0x09AD42,
    0x24AEB6, 0x04AE4A, 0x6A4DBE, 0x0A4D52, 0x0D2546, 0x5D52BA, 0x0B544E, 0x0D6A43,
    0x396D37, 0x095B4B, 0x749BC1, 0x049754, 0x0A4B48, 0x6B25BC, 0x06A550, 0x06D445,
    0x4ADAB8, 0x02B64D, 0x095742, 0x2497B7, 0x04974A, 0x664B3E, 0x0D4A51, 0x0EA546,
    0x56D4BA, 0x05AD4E, 0x02B644, 0x393738, 0x092E4B, 0x7C96BF, 0x0C9553, 0x0D4A48,
    0x6DA53B, 0x0B554F, 0x056A45, 0x4AADB9, 0x025D4D, 0x092D42, 0x2C95B6, 0x0A954A,
    0x7B4ABD, 0x06CA51, 0x0B5546, 0x555ABB, 0x04DB4E, 0x025B44, 0x392BB8, 0x052B4C,
    0x8A953F, 0x0E9552, 0x06AA48, 0x6AD53C, 0x0AB54F, 0x04B645, 0x4A5739, 0x0A574D,
    0x052642, 0x3E9335, 0x0D9549, 0x75AABE, 0x056A51, 0x096D46, 0x54AEBB, 0x04AD4F,
    0x0A4D43, 0x4D26B7, 0x0D254B, 0x8D52BF, 0x0B5452, 0x0B6A47, 0x696D3C, 0x095B50,
    0x049B45, 0x4A4BB9, 0x0A4B4D, 0xAB25C2, 0x06A554, 0x06D449, 0x7ADA3D, 0x0AB651,
    0x095746, 0x5497BB, 0x04974F, 0x064B44, 0x36A537, 0x0EA54A, 0x86B2BF, 0x05AC53,
    0x0AB647, 0x59373C, 0x092E50, 0x0C9645, 0x4D4AB8, 0x0D4A4C, 0x0DA541, 0x25AAB6,
    0x056A49, 0x7AADBD, 0x025D52, 0x092D47, 0x5C95BA, 0x0A954E, 0x0B4A43, 0x4B6537,
    0x0AD54A, 0x955ABF, 0x04BA53, 0x0A5B48, 0x652BBC, 0x052750, 0x0A9345, 0x474AB9,
    0x06AA4C, 0x0AD541, 0x24DAB6, 0x04B64A, 0x6A573D, 0x0A4F51, 0x052647, 0x5E933A,
    0x0D524D, 0x0DAA42, 0x36B537, 0x096D4B, 0xB4AEBF, 0x04AD53, 0x0A4D48, 0x6D25BC,
    0x0D254F, 0x0D5244, 0x5DAA38, 0x0B5A4C, 0x056D41, 0x24ADB6, 0x049B4A, 0x7A4BBE,
    0x0A4B51, 0x0AA546, 0x5B52BA, 0x06D24E, 0x0ADA42, 0x355B37, 0x09374B, 0x8497C1,
    0x049753, 0x064B48, 0x66A53C, 0x0EA54F, 0x06B244, 0x4AB638, 0x0AAE4C, 0x092E42,
    0x3C9735, 0x0C9649, 0x7D4ABD, 0x0D4A51, 0x0DA545, 0x55AABA, 0x056A4E, 0x0A6D43,
    0x452EB7, 0x092D4B, 0x8A95BF, 0x0A9553, 0x0B4A47, 0x6B553B, 0x0AD54F, 0x055A45,
    0x4A5D38, 0x0A5B4C, 0x052B42, 0x3A93B6, 0x069349, 0x7729BD, 0x06AA51, 0x0AD546,
    0x54DABA, 0x04B64E, 0x0A5743, 0x452738, 0x0D164A, 0x8E933E, 0x0D5252, 0x0DAA47,
    0x66B53B, 0x056D4F, 0x04AE45, 0x4A4EB9, 0x0A2D4C, 0x0D1541, 0x2D92B5,
};

// Days before the first of each month in a common year; LunarDateOf adds the leap day itself.
constexpr std::array<int, 12> kMonthStartDays = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

const char16_t *const kMonthNames[12] = {u"正", u"二", u"三", u"四", u"五", u"六",
                                         u"七", u"八", u"九", u"十", u"冬", u"腊"};
const char16_t *const kDayNames[30] = {
    u"初一", u"初二", u"初三", u"初四", u"初五", u"初六", u"初七", u"初八", u"初九", u"初十",
    u"十一", u"十二", u"十三", u"十四", u"十五", u"十六", u"十七", u"十八", u"十九", u"二十",
    u"廿一", u"廿二", u"廿三", u"廿四", u"廿五", u"廿六", u"廿七", u"廿八", u"廿九", u"三十"};
const char16_t *const kStems[10] = {u"甲", u"乙", u"丙", u"丁", u"戊", u"己", u"庚", u"辛", u"壬", u"癸"};
const char16_t *const kBranches[12] = {u"子", u"丑", u"寅", u"卯", u"辰", u"巳",
                                       u"午", u"未", u"申", u"酉", u"戌", u"亥"};
const char16_t *const kAnimals[12] = {u"鼠", u"牛", u"虎", u"兔", u"龙", u"蛇",
                                      u"马", u"羊", u"猴", u"鸡", u"狗", u"猪"};
const char16_t *const kWeekdays[7] = {u"星期天", u"星期一", u"星期二", u"星期三",
                                      u"星期四", u"星期五", u"星期六"};

// Position 1 is bit 19 and position 13 is bit 7. For 1901, 0x04AE53 has bit 19 clear and bit 18
// set, so its first month has 29 days and its second 30.
int PositionLength(std::uint32_t info, int position)
{
    return (info >> (20 - position)) & 1u ? 30 : 29;
}

// Gives 0 for a year without a leap month; 0x5526BD, the word for 1903, gives 5.
int LeapMonthOf(std::uint32_t info)
{
    return int((info >> 20) & 0xFu);
}

QString Name(const char16_t *text)
{
    return QString::fromUtf16(text);
}

} // namespace

std::uint32_t LunarYearInfo(int year)
{
    if (year < LunarFirstYear || year > LunarLastYear)
        return 0;
    return kLunarYearInfo[std::size_t(year - LunarFirstYear)];
}

QString WeekdayText(const QDate &date)
{
    if (!date.isValid())
        return {};
    return Name(kWeekdays[date.dayOfWeek() % 7]); // Qt counts Monday 1 .. Sunday 7
}

LunarDate LunarDateOf(int year, int month, int day)
{
    LunarDate result;
    const std::uint32_t info = LunarYearInfo(year);
    // Has to come before month is used as an index below.
    if (info == 0 || !QDate::isValid(year, month, day))
        return result;

    const int newYearDay = int(info & 0x1Fu);
    const int newYearMonth = int((info >> 5) & 0x3u);
    // Counted from 0 for January 1: February 19 is 19 + 30 = 49. No leap day enters, because a new
    // year in January or February lies before it.
    const int newYearOfYear = newYearMonth == 1 ? newYearDay - 1 : newYearDay + 30;
    // The plain division by 4 is enough for 1901 to 2099, since 2000 is the one century year in
    // that range and is a leap year. March 1, 2024 gives 59 + 1 - 1 + 1 = 60.
    const int dayOfYear = kMonthStartDays[std::size_t(month - 1)] + day - 1 + (year % 4 == 0 && month > 2 ? 1 : 0);

    if (dayOfYear >= newYearOfYear) {
        const int leapMonth = LeapMonthOf(info);
        int difference = dayOfYear - newYearOfYear;
        int position = 1;
        int lunarMonth = 1;
        bool leapMark = false;
        // Takes off whole months until the rest fits into the current one. On the new year's day
        // itself the difference is 0, so the loop does not run and the result is day 1 of month 1.
        while (difference >= PositionLength(info, position)) {
            difference -= PositionLength(info, position);
            ++position;
            if (position > 13)
                return result;
            // The leap month follows the month whose number it repeats, so that number is kept for
            // one more position. With leap month 5, positions 5 and 6 are both month 5, the second
            // one marked, and position 7 is month 6.
            if (lunarMonth == leapMonth) {
                leapMark = !leapMark;
                if (!leapMark)
                    ++lunarMonth;
            } else {
                ++lunarMonth;
            }
        }
        // A year without a leap month has 12 positions; a walk into a 13th ends up here as month
        // 13.
        if (lunarMonth > 12)
            return result;
        result = {true, year, lunarMonth, difference + 1, leapMark};
        return result;
    }

    // Before the lunar new year: walk back through the previous lunar year.
    const std::uint32_t previous = LunarYearInfo(year - 1);
    // Dates before the lunar new year of 1901 end here, since 1900 has no row.
    if (previous == 0)
        return result;
    const int leapMonth = LeapMonthOf(previous);
    // Days from the date to the new year, at least 1 on this path.
    int gap = newYearOfYear - dayOfYear;
    int position = leapMonth > 0 ? 13 : 12;
    int lunarMonth = 12;
    bool leapMark = false;
    // The comparison is strict because a gap equal to the month's length is its first day: in a
    // 30-day month gap 1 is day 30 and gap 30 is day 1.
    while (PositionLength(previous, position) < gap) {
        gap -= PositionLength(previous, position);
        --position;
        if (position < 1)
            return result;
        // Going backward, the marked month is met before the plain one of the same number. With
        // leap month 11, position 13 is month 12, position 12 the marked 11 and position 11 the
        // plain 11.
        if (!leapMark)
            --lunarMonth;
        if (lunarMonth == leapMonth)
            leapMark = !leapMark;
    }
    const int lunarDay = PositionLength(previous, position) - gap + 1;
    if (lunarMonth < 1 || lunarDay < 1)
        return result;
    result = {true, year - 1, lunarMonth, lunarDay, leapMark};
    return result;
}

QString LunarDateText(const QDate &date)
{
    if (!date.isValid())
        return {};
    const LunarDate lunar = LunarDateOf(date.year(), date.month(), date.day());
    // The month and day ranges guard the name tables indexed below.
    if (!lunar.valid || lunar.month < 1 || lunar.month > 12 || lunar.day < 1 || lunar.day > 30)
        return {};
    // Year 4 began a cycle of both tables. For 2024 the value is 2020, whose remainders 0 and 4
    // pick 甲, 辰 and 龙.
    const int cycle = lunar.year - 4;
    QString text = Name(kStems[cycle % 10]) + Name(kBranches[cycle % 12]) + QStringLiteral("年(") +
                   Name(kAnimals[cycle % 12]) + QStringLiteral(") ");
    if (lunar.leap)
        text += QStringLiteral("闰");
    text += Name(kMonthNames[lunar.month - 1]) + QStringLiteral("月") + Name(kDayNames[lunar.day - 1]);
    return text;
}

QString LunarDateText()
{
    return LunarDateText(QDate::currentDate());
}

} // namespace shell
