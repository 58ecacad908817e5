#include "AuditLog.h"

#include "SqlFunctions.h"

namespace server {

void AuditLog::write(Connection &c, int opid, int logflag, long long billid, const std::string &billcode,
                     const std::string &content)
{
    Statement s = c.prepare("INSERT INTO xt_log (loginflag, opid, opdate, billid, logflag, billcode, opcontent) "
                            "VALUES (0, ?, ?, ?, ?, ?, ?)");
    s.bind(1, opid).bind(2, SqlFunctions::formatDateTime(SqlFunctions::now())).bind(3, billid).bind(4, logflag);
    s.bind(5, billcode).bind(6, content);
    s.run();
}

int AuditLog::flagOfTable(const std::string &table)
{
    if (table == "ss_sale" || table == "ss_saledetail")
        return Receipts;
    if (table == "aa_goods")
        return Products;
    if (table == "aa_company")
        return Customers;
    if (table == "aa_staff")
        return Staff;
    return Other;
}

} // namespace server
