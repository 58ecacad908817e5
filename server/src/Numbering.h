#pragma once

#include "Database.h"
#include "SqlFunctions.h"

#include <string>

namespace server {

// Numbers new receipts and new records by the rules of xt_billconfig
// (1 receipts, 2 products, 3 customers, 4 staff): mark, separator, a date part
// by the code type, and a serial of the width of the start number. With
// "当日日期连续流水" (notype) set the serial runs on across dates; otherwise it
// starts again for every new date part.
class Numbering
{
public:
    enum Rule { Receipt = 1, Product = 2, Customer = 3, Staff = 4 };

    // The next free code of the rule for table.column, as of the given day.
    static std::string next(Connection &c, int rule, const std::string &table, const std::string &column,
                            const SqlFunctions::DateTime &today);

    // The rule of a billid of AA_Insert1/AA_EditMulit (1 products, 2 customers,
    // 3 staff); 0 when there is none.
    static int ruleOfBillId(long long billid);
    // Only these (table, column) pairs are numbered.
    static bool numberedColumn(int rule, const std::string &table, const std::string &column);

    // The prefix and width of a rule (exposed for tests).
    struct Pattern
    {
        std::string prefix;   // mark + separator + date part + separator
        std::string series;   // what every code of the running series starts with
        int width = 4;
        long long start = 1;
    };
    static Pattern pattern(const std::string &billmark, const std::string &codetype, const std::string &separator,
                           const std::string &startno, bool dateSeparator, bool continuous,
                           const SqlFunctions::DateTime &today);
};

} // namespace server
