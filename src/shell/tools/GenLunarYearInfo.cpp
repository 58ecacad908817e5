// Generates the table LunarYearInfo of LunarDate.cpp from ICU's Chinese
// calendar, in the packed layout LunarDateOf reads: bits 0-4 the day and bits
// 5-6 the Gregorian month of the lunar new year, bits 19..7 the lengths of
// month positions 1..13 (set: 30 days), bits 20-23 the leap month (0: none).
// Not part of the build; run once by hand:
//   g++ GenLunarYearInfo.cpp $(pkg-config --cflags --libs icu-i18n icu-uc) && ./a.out
#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <cstdio>
#include <vector>
#include <memory>
using namespace icu;
struct MonthStart { int gy, gm, gd; long jd; int month; bool leap; };
int main() {
    UErrorCode st = U_ZERO_ERROR;
    TimeZone *tz = TimeZone::createTimeZone("Asia/Shanghai");
    std::unique_ptr<Calendar> chn(Calendar::createInstance(tz->clone(), Locale("zh_CN@calendar=chinese"), st));
    GregorianCalendar greg(tz->clone(), st);
    if (U_FAILURE(st)) { fprintf(stderr, "icu fail\n"); return 1; }
    std::vector<MonthStart> starts;
    greg.clear(); greg.set(1900, UCAL_DECEMBER, 1, 12, 0, 0);
    long jd = 0;
    for (;;) {
        int gy = greg.get(UCAL_YEAR, st), gm = greg.get(UCAL_MONTH, st) + 1, gd = greg.get(UCAL_DATE, st);
        if (gy == 2100 && gm == 4) break;
        chn->setTime(greg.getTime(st), st);
        int d = chn->get(UCAL_DATE, st);
        if (d == 1) starts.push_back({gy, gm, gd, jd, chn->get(UCAL_MONTH, st) + 1, chn->get(UCAL_IS_LEAP_MONTH, st) != 0});
        greg.add(UCAL_DATE, 1, st); ++jd;
    }
    if (U_FAILURE(st)) { fprintf(stderr, "icu fail2\n"); return 1; }
    for (int y = 1901; y <= 2099; ++y) {
        size_t i = 0;
        while (i < starts.size() && !(starts[i].gy == y && starts[i].month == 1 && !starts[i].leap)) ++i;
        if (i >= starts.size()) { fprintf(stderr, "no ny %d\n", y); return 1; }
        unsigned word = unsigned(starts[i].gd) | (unsigned(starts[i].gm) << 5);
        int pos = 1; int leapMonth = 0;
        size_t j = i;
        for (;; ++j, ++pos) {
            if (j + 1 >= starts.size()) { fprintf(stderr, "eot %d\n", y); return 1; }
            if (j > i && starts[j].month == 1 && !starts[j].leap) break;
            long len = starts[j + 1].jd - starts[j].jd;
            if (starts[j].leap) leapMonth = starts[j].month;
            if (len == 30) word |= 1u << (20 - pos);
            else if (len != 29) { fprintf(stderr, "len %ld\n", len); return 1; }
        }
        word |= unsigned(leapMonth) << 20;
        printf("0x%06X,%s", word, (y - 1900) % 8 == 0 ? "\n" : " ");
    }
    printf("\n");
}
