// Writes the first day of every lunar month from 1901-02-19 to 2099-12-31 as
// ICU's Chinese calendar gives it, one line per month:
//   <Gregorian date> <lunar month 1..12> <1 for a leap month, else 0>
// The lunar date tests compare every day of the table's range with it.
// Build and run: scripts/make-lunar-fixture.sh (needs libicu-dev).
#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <memory>

int main()
{
    UErrorCode status = U_ZERO_ERROR;
    // China's civil day; noon keeps every instant well inside its day.
    const icu::TimeZone *zone = icu::TimeZone::createTimeZone("GMT+08:00");
    icu::GregorianCalendar gregorian(*zone, status);
    std::unique_ptr<icu::Calendar> chinese(
        icu::Calendar::createInstance(zone->clone(), icu::Locale("zh_CN@calendar=chinese"), status));
    if (U_FAILURE(status))
        return 1;
    std::printf("# First days of the lunar months 1901-02-19..2099-12-31 (ICU %s Chinese calendar):\n"
                "# Gregorian date, lunar month, 1 for a leap month.\n",
                U_ICU_VERSION);
    gregorian.clear();
    gregorian.set(1901, UCAL_FEBRUARY, 19, 12, 0, 0);
    for (;;) {
        const int year = gregorian.get(UCAL_YEAR, status);
        if (year > 2099)
            break;
        chinese->setTime(gregorian.getTime(status), status);
        if (chinese->get(UCAL_DATE, status) == 1) {
            std::printf("%04d-%02d-%02d %d %d\n", year, gregorian.get(UCAL_MONTH, status) + 1,
                        gregorian.get(UCAL_DATE, status), chinese->get(UCAL_MONTH, status) + 1,
                        chinese->get(UCAL_IS_LEAP_MONTH, status));
        }
        gregorian.add(UCAL_DATE, 1, status);
        if (U_FAILURE(status))
            return 1;
    }
    delete zone;
    return 0;
}
