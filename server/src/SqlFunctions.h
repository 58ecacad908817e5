#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace server {

// The functions of the original server's dialect that the client's SQL pieces
// call, provided on every connection: getdate(), datediff(unit,a,b),
// dateadd(unit,n,d) and convert_sql(type,length,x[,style]) (the rewritten form
// of convert(type(length),x,style)).
class SqlFunctions
{
public:
    static void install(sqlite3 *db);

    struct DateTime
    {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    };
    // "yyyy-mm-dd", "yyyy-mm-dd hh:mm[:ss[.fff]]" or with "T"; nothing else.
    static std::optional<DateTime> parse(std::string_view text);
    static std::string formatDate(const DateTime &dt);
    static std::string formatDateTime(const DateTime &dt);
    static DateTime now();
    // SQL Server's datediff: the number of unit boundaries between a and b.
    static std::optional<long long> dateDiff(const std::string &unit, const DateTime &a, const DateTime &b);
};

} // namespace server
