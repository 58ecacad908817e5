/*
 * Sorts declared column types into a few kinds and checks stored values against them.
 * ofDeclaredType() chooses the kind, fits() tests one column of the row a statement stands on, and
 * refusal() words the message for a value that fails. Date texts are parsed by position through
 * dateAtStart() and digitsAt(), without locale or library parsing. Nothing is stored between
 * calls.
 */
#include "ColumnKinds.h"

#include <cmath>
#include <cstdint>

namespace server {

namespace {

// Reads exactly count ASCII digits and checks the length itself, so callers may ask past the end.
// On failure value may hold a partial number.
bool digitsAt(const std::string &text, size_t at, size_t count, int &value)
{
    if (at + count > text.size())
        return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool leapYear(int year)
{
    // 2000 and 2024 are leap years, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// 'yyyy-mm-dd' at the start of the text, a day that exists.
bool dateAtStart(const std::string &text)
{
    int year = 0, month = 0, day = 0;
    // The length test stands before the first direct index, so a short text is refused without
    // being read past its end.
    if (!digitsAt(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !digitsAt(text, 5, 2, month) ||
        text[7] != '-' || !digitsAt(text, 8, 2, day))
        return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be proven to be 1 to 12 before it indexes kDays below.
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return false;
    // For 2024-02-29 the limit is 28 + 1, so the day passes; for 2023-02-29 it stays 28 and the
    // day is refused.
    return day <= kDays[month - 1] + (month == 2 && leapYear(year) ? 1 : 0);
}

} // namespace

ColumnKind ColumnKinds::ofDeclaredType(const std::string &type)
{
    if (type == "bit")
        return ColumnKind::Flag;
    if (type == "date")
        return ColumnKind::Date;
    if (type == "datetime")
        return ColumnKind::DateTime;
    // Matches anywhere in the name, so bigint and smallint count too; the types below match as
    // prefixes, which lets "decimal(18,2)" through. Names are expected in lower case, and an
    // unrecognised one becomes Text.
    if (type.find("int") != std::string::npos)
        return ColumnKind::Integer;
    for (const char *number : {"decimal", "numeric", "float", "real", "double"})
        if (type.rfind(number, 0) == 0)
            return ColumnKind::Number;
    return ColumnKind::Text;
}

bool ColumnKinds::isDate(const std::string &text)
{
    return text.size() == 10 && dateAtStart(text);
}

bool ColumnKinds::isDateTime(const std::string &text)
{
    if (!dateAtStart(text))
        return false;
    // A date alone is accepted as a date and time; the other accepted lengths are 16, 19 and 21 to
    // 23.
    if (text.size() == 10)
        return true;
    int hour = 0, minute = 0, second = 0;
    // The size test comes before text[13] is read: "2024-05-01 08:3" has 15 characters and is
    // refused.
    if ((text[10] != ' ' && text[10] != 'T') || !digitsAt(text, 11, 2, hour) || text.size() < 16 || text[13] != ':' ||
        !digitsAt(text, 14, 2, minute) || hour > 23 || minute > 59)
        return false;
    if (text.size() == 16)
        return true;
    if (text[16] != ':' || !digitsAt(text, 17, 2, second) || second > 59)
        return false;
    if (text.size() == 19)
        return true;
    // A fraction of a second: one to three digits.
    int fraction = 0;
    // In "2024-05-01 08:30:05.123" the point is at 19 and the size is 23, leaving three digits to
    // check.
    return text[19] == '.' && text.size() >= 21 && text.size() <= 23 && digitsAt(text, 20, text.size() - 20, fraction);
}

bool ColumnKinds::fits(ColumnKind kind, sqlite3_stmt *row, int index)
{
    // The type is taken before any value is read, since SQLite leaves it undefined after a
    // conversion.
    const int type = sqlite3_column_type(row, index);
    if (kind == ColumnKind::Text)
        return true;
    // Flags are tested ahead of the NULL rule below, so NULL is refused for a flag but accepted
    // for the other kinds.
    if (kind == ColumnKind::Flag) {
        const long long v = sqlite3_column_int64(row, index);
        return type == SQLITE_INTEGER && (v == 0 || v == 1);
    }
    if (type == SQLITE_NULL)
        return true;
    switch (kind) {
    case ColumnKind::Integer: {
        const long long v = sqlite3_column_int64(row, index);
        // Integers are held to 32 bits although SQLite stores 64: 2147483648 is refused.
        return type == SQLITE_INTEGER && v >= INT32_MIN && v <= INT32_MAX;
    }
    case ColumnKind::Number:
        // An infinite value is refused even though SQLite can store one.
        return type == SQLITE_INTEGER || (type == SQLITE_FLOAT && std::isfinite(sqlite3_column_double(row, index)));
    case ColumnKind::Date:
    case ColumnKind::DateTime: {
        if (type != SQLITE_TEXT)
            return false;
        const unsigned char *t = sqlite3_column_text(row, index);
        // The bytes are counted after the text is fetched, so the length is that of the UTF-8
        // form; passing it keeps embedded zero bytes in the check.
        const std::string text(reinterpret_cast<const char *>(t), static_cast<size_t>(sqlite3_column_bytes(row, index)));
        return kind == ColumnKind::Date ? isDate(text) : isDateTime(text);
    }
    default:
        return true;
    }
}

std::string ColumnKinds::refusal(ColumnKind kind, const std::string &column)
{
    switch (kind) {
    case ColumnKind::Flag:
        return "字段" + column + "只能是0或1！";
    case ColumnKind::Integer:
        return "字段" + column + "必须是整数！";
    case ColumnKind::Number:
        return "字段" + column + "必须是数字！";
    case ColumnKind::Date:
        return "字段" + column + "不是有效的日期（yyyy-mm-dd）！";
    case ColumnKind::DateTime:
        return "字段" + column + "不是有效的日期时间（yyyy-mm-dd hh:mm:ss）！";
    // Reached for Text, which fits() itself never refuses.
    default:
        return "字段" + column + "的值不合法！";
    }
}

} // namespace server
