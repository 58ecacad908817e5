#pragma once

#include <sqlite3.h>

#include <string>

namespace server {

// What a column may hold, read from its declared type in the schema:
//   bit                         Flag: 0 or 1, nothing else (not even NULL)
//   int, integer                Integer: a whole number of 32 bits (data sets
//                               send these columns as Int32)
//   decimal, numeric, float,
//   real, double                Number
//   date                        Date: 'yyyy-mm-dd', a day of the calendar
//   datetime                    DateTime: a Date, optionally followed by
//                               ' hh:mm' or ' hh:mm:ss' (and a fraction)
//   anything else               Text: any value
// NULL fits every kind but a flag. A flag is any column declared bit: the
// log-in, the rights and the lists read those as numbers, so a 0.5 or an 'x'
// would mean one thing to one reader and another thing to the next.
enum class ColumnKind { Text, Flag, Integer, Number, Date, DateTime };

class ColumnKinds
{
public:
    static ColumnKind ofDeclaredType(const std::string &declaredType);
    // Whether the value of column `index` of a statement's current row, as
    // SQLite stored it (after the column's affinity), fits the kind.
    static bool fits(ColumnKind kind, sqlite3_stmt *row, int index);
    static bool isDate(const std::string &text);
    static bool isDateTime(const std::string &text);
    // The refusal of a value that does not fit, naming its column.
    static std::string refusal(ColumnKind kind, const std::string &column);
};

} // namespace server
