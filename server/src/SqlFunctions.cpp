/*
 * Adds date arithmetic and type conversion to an SQLite connection as callable SQL functions. Once
 * registered by install, the date callbacks parse text into broken-down fields, calculate on them,
 * and return text or a count. Days and shorter units go through a serial day number, while months
 * and years are counted directly because their length varies. A NULL or unreadable date gives a
 * NULL result, and an unknown unit beside readable dates gives an SQL error. Nothing is kept
 * between calls.
 */
#include "SqlFunctions.h"
#include "AsciiText.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace server {

namespace {

// Years are counted from March, so a leap day falls last and the month offsets need no leap case.
// Traced for 1970-01-01: the year becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4 *
// 146097 + 135080 - 719468 is 0. The month must be 1 to 12.
long long daysFromCivil(int y, int m, int d)
{
    // Days since 1970-01-01 in the proleptic Gregorian calendar.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted by 399 to round down. Year -1
    // then lands in era -1, and yoe stays within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 31 for
    // April, 61 for May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of daysFromCivil, so both must keep the same March-based year and the same offset.
void civilFromDays(long long z, int &y, int &m, int &d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out leap days before dividing by 365. Day 1460 is the leap day closing
    // year 3: (1460 - 1) / 365 gives 3, where a bare division would give 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // Months 10 and 11 of the March-based year are January and February, which belong to the next
    // calendar year; the line below adds that year back.
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

std::string text(sqlite3_value *v)
{
    // SQLite returns a null pointer for an SQL NULL, and a std::string must not be built from one.
    const unsigned char *t = sqlite3_value_text(v);
    return t ? reinterpret_cast<const char *>(t) : std::string();
}

void getdateFn(sqlite3_context *ctx, int, sqlite3_value **)
{
    const std::string s = SqlFunctions::formatDateTime(SqlFunctions::now());
    // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because the local string dies
    // on return.
    sqlite3_result_text(ctx, s.c_str(), -1, SQLITE_TRANSIENT);
}

// NULL and text that is no date both come back empty, so callers handle them alike.
std::optional<SqlFunctions::DateTime> argDate(sqlite3_value *v)
{
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return std::nullopt;
    return SqlFunctions::parse(text(v));
}

void datediffFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto a = argDate(argv[1]);
    const auto b = argDate(argv[2]);
    // Tested before the unit, so an unknown unit beside a missing date gives NULL and not an
    // error.
    if (!a || !b) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto diff = SqlFunctions::dateDiff(lower(text(argv[0])), *a, *b);
    if (!diff) {
        sqlite3_result_error(ctx, "datediff: unknown unit", -1);
        return;
    }
    sqlite3_result_int64(ctx, *diff);
}

void dateaddFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto d = argDate(argv[2]);
    if (!d || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string unit = lower(text(argv[0]));
    const long long n = sqlite3_value_int64(argv[1]);
    SqlFunctions::DateTime r = *d;
    // Here "m" means month; minutes are "mi" or "n".
    if (unit == "year" || unit == "yy" || unit == "yyyy" || unit == "month" || unit == "mm" || unit == "m") {
        // Months are counted from year 0 with January as 0, so carrying into the year is a plain
        // division. 2024-01-31 plus one month is 24289, which splits into 2024 and month 2.
        long long months = r.year * 12LL + (r.month - 1) + ((unit == "year" || unit == "yy" || unit == "yyyy") ? n * 12 : n);
        r.year = static_cast<int>(months / 12);
        r.month = static_cast<int>(months % 12) + 1;
        static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        int last = mdays[r.month - 1];
        if (r.month == 2 && ((r.year % 4 == 0 && r.year % 100 != 0) || r.year % 400 == 0))
            last = 29;
        // The day is pulled back to the end of a shorter month: 2024-01-31 plus one month becomes
        // 2024-02-29. The time of day is untouched.
        r.day = std::min(r.day, last);
    } else {
        long long seconds = daysFromCivil(r.year, r.month, r.day) * 86400LL + r.hour * 3600LL + r.minute * 60LL + r.second;
        if (unit == "day" || unit == "dd" || unit == "d")
            seconds += n * 86400;
        else if (unit == "week" || unit == "wk" || unit == "ww")
            seconds += n * 7 * 86400;
        else if (unit == "hour" || unit == "hh")
            seconds += n * 3600;
        else if (unit == "minute" || unit == "mi" || unit == "n")
            seconds += n * 60;
        else if (unit == "second" || unit == "ss" || unit == "s")
            seconds += n;
        else {
            sqlite3_result_error(ctx, "dateadd: unknown unit", -1);
            return;
        }
        // Rounds down for times before 1970, so the rest is never negative: -1 second is day -1
        // with 86399 seconds left, which is 23:59:59.
        long long days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
        long long rest = seconds - days * 86400;
        civilFromDays(days, r.year, r.month, r.day);
        r.hour = static_cast<int>(rest / 3600);
        r.minute = static_cast<int>(rest % 3600 / 60);
        r.second = static_cast<int>(rest % 60);
    }
    const std::string s = SqlFunctions::formatDateTime(r);
    sqlite3_result_text(ctx, s.c_str(), -1, SQLITE_TRANSIENT);
}

// Serves both the three and four argument forms. The length matters only for text results, and a
// type name not listed as a number is treated as text, not refused.
void convertFn(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    const std::string type = lower(text(argv[0]));
    const long long length = sqlite3_value_int64(argv[1]);
    sqlite3_value *x = argv[2];
    if (sqlite3_value_type(x) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    if (type == "int" || type == "bigint" || type == "smallint" || type == "tinyint") {
        sqlite3_result_int64(ctx, sqlite3_value_int64(x));
        return;
    }
    if (type == "float" || type == "real" || type == "decimal" || type == "numeric" || type == "money") {
        sqlite3_result_double(ctx, sqlite3_value_double(x));
        return;
    }
    std::string out = text(x);
    if (argc > 3 && sqlite3_value_type(argv[3]) != SQLITE_NULL) {
        // A style acts only on text that parses as a date; other text, or a style not listed,
        // passes through unchanged. The time-only styles drop the first eleven characters, the
        // date and its space.
        const int style = sqlite3_value_int(argv[3]);
        if (const auto dt = SqlFunctions::parse(out)) {
            if (style == 23 || style == 111 || style == 102)
                out = SqlFunctions::formatDate(*dt);
            else if (style == 120 || style == 20 || style == 121)
                out = SqlFunctions::formatDateTime(*dt);
            else if (style == 8 || style == 108)
                out = SqlFunctions::formatDateTime(*dt).substr(11);
        }
    }
    // A length of zero or less means no limit. Text has at least as many bytes as characters, so a
    // byte size within the limit needs no counting.
    if (length > 0 && static_cast<long long>(out.size()) > length) {
        // Cut by characters, not bytes: the texts are UTF-8.
        size_t bytes = 0;
        long long chars = 0;
        while (bytes < out.size() && chars < length) {
            const unsigned char c = static_cast<unsigned char>(out[bytes]);
            // The lead byte tells how long the character is. Two three-byte characters cut to
            // length 1 keep 3 bytes.
            bytes += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            ++chars;
        }
        // A sequence broken off at the end can push the count past the text, and resize would then
        // pad it.
        out.resize(std::min(bytes, out.size()));
    }
    sqlite3_result_text(ctx, out.c_str(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

} // namespace

void SqlFunctions::install(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
    // Not marked deterministic, unlike the others, because its result changes with the clock and
    // SQLite may reuse the result of a deterministic call.
    sqlite3_create_function(db, "getdate", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, getdateFn, nullptr, nullptr);
    sqlite3_create_function(db, "datediff", 3, flags | SQLITE_DETERMINISTIC, nullptr, datediffFn, nullptr, nullptr);
    sqlite3_create_function(db, "dateadd", 3, flags | SQLITE_DETERMINISTIC, nullptr, dateaddFn, nullptr, nullptr);
    // SQLite tells functions apart by argument count too, so the optional style takes a second
    // registration.
    sqlite3_create_function(db, "convert_sql", 3, flags | SQLITE_DETERMINISTIC, nullptr, convertFn, nullptr, nullptr);
    sqlite3_create_function(db, "convert_sql", 4, flags | SQLITE_DETERMINISTIC, nullptr, convertFn, nullptr, nullptr);
}

namespace {

// A field of one up to `most` digits at `at`; its value, and `at` moved past it.
bool digits(std::string_view s, size_t &at, size_t most, int &value)
{
    size_t n = 0;
    value = 0;
    while (n < most && at + n < s.size() && s[at + n] >= '0' && s[at + n] <= '9')
        value = value * 10 + (s[at + n++] - '0');
    at += n;
    return n > 0;
}

} // namespace

std::optional<SqlFunctions::DateTime> SqlFunctions::parse(std::string_view s)
{
    // Read digit by digit: a large read parses a date per row.
    DateTime dt;
    size_t at = 0;
    // The position checks demand full-width fields: "2024-1-5" stops at 6 instead of 7 after the
    // month and is refused.
    if (!digits(s, at, 4, dt.year) || at != 4 || at >= s.size() || s[at++] != '-' ||
        !digits(s, at, 2, dt.month) || at != 7 || at >= s.size() || s[at++] != '-' || !digits(s, at, 2, dt.day) ||
        at != 10)
        return std::nullopt;
    if (dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > 31)
        return std::nullopt;
    if (s.size() > 10) {
        if (s[10] != ' ' && s[10] != 'T')
            return std::nullopt;
        at = 11;
        int h = 0, mi = 0, se = 0;
        if (!digits(s, at, 2, h) || at >= s.size() || s[at++] != ':' || !digits(s, at, 2, mi))
            return std::nullopt;
        // Seconds are optional and stay 0 when absent. Reading ends after them, so a fraction is
        // ignored.
        if (at < s.size() && s[at] == ':') {
            ++at;
            digits(s, at, 2, se);
        }
        dt.hour = h;
        dt.minute = mi;
        dt.second = se;
    }
    return dt;
}

std::string SqlFunctions::formatDate(const DateTime &dt)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", dt.year, dt.month, dt.day);
    return buf;
}

std::string SqlFunctions::formatDateTime(const DateTime &dt)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", dt.year, dt.month, dt.day, dt.hour, dt.minute,
                  dt.second);
    return buf;
}

// Local time of the server, not UTC. The C library counts years from 1900 and months from 0.
SqlFunctions::DateTime SqlFunctions::now()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Counts boundaries crossed, not elapsed time: 2023-12-31 to 2024-01-01 is one year, one month and
// one day. The result is negative when b is earlier, and empty for an unknown unit.
std::optional<long long> SqlFunctions::dateDiff(const std::string &unit, const DateTime &a, const DateTime &b)
{
    const long long da = daysFromCivil(a.year, a.month, a.day);
    const long long db = daysFromCivil(b.year, b.month, b.day);
    if (unit == "year" || unit == "yy" || unit == "yyyy")
        return static_cast<long long>(b.year) - a.year;
    if (unit == "quarter" || unit == "qq" || unit == "q")
        return (b.year * 4LL + (b.month - 1) / 3) - (a.year * 4LL + (a.month - 1) / 3);
    if (unit == "month" || unit == "mm" || unit == "m")
        return (b.year * 12LL + b.month) - (a.year * 12LL + a.month);
    if (unit == "day" || unit == "dd" || unit == "d" || unit == "dayofyear" || unit == "dy" || unit == "y")
        return db - da;
    // Adding 4 puts Sundays on multiples of 7: Saturday 1970-01-03 is day 2 and gives week 0, the
    // next day gives week 1. Negative values are rounded down.
    if (unit == "week" || unit == "wk" || unit == "ww") {
        // Weeks start on Sunday; 1970-01-01 was a Thursday.
        auto weekOf = [](long long days) { long long s = days + 4; return s >= 0 ? s / 7 : (s - 6) / 7; };
        return weekOf(db) - weekOf(da);
    }
    // Smaller fields are dropped before subtracting, so 10:59 to 11:00 counts as one hour.
    const long long ha = da * 24 + a.hour, hb = db * 24 + b.hour;
    if (unit == "hour" || unit == "hh")
        return hb - ha;
    const long long ma = ha * 60 + a.minute, mb = hb * 60 + b.minute;
    if (unit == "minute" || unit == "mi" || unit == "n")
        return mb - ma;
    if (unit == "second" || unit == "ss" || unit == "s")
        return (mb * 60 + b.second) - (ma * 60 + a.second);
    return std::nullopt;
}

} // namespace server
