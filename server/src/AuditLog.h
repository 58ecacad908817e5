#pragma once

#include "Database.h"

#include <string>

namespace server {

// The system log (xt_log, shown through v_xt_log): one row per change a
// client makes. Its logflag is the kind of record, as the record-log dialog
// asks for it (billid = the record's key): 1 products, 2 receipts; then
// 3 customers, 4 staff, 9 everything else.
class AuditLog
{
public:
    enum Kind : int { Products = 1, Receipts = 2, Customers = 3, Staff = 4, Other = 9 };

    static void write(Connection &c, int opid, int logflag, long long billid, const std::string &billcode,
                      const std::string &content);
    static int flagOfTable(const std::string &table);
    // How an operator knows a product, customer or staff member: its code and
    // name ("CP00001 物业管理费"); empty for other tables or a missing row.
    static std::string recordName(Connection &c, const std::string &table, long long key);
    // The text an operator reads: a table named after "：" ("导入新增：aa_company")
    // is replaced by its list's caption ("导入新增：客户目录"); other texts stay.
    static std::string readable(const std::string &content);
};

} // namespace server
