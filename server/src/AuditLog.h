#pragma once

#include "Database.h"

#include <string>

namespace server {

// The system log (xt_log, shown through v_xt_log): one row per change a
// client makes. logflag: 0 receipts, 1 products, 2 customers, 3 staff,
// 9 everything else.
class AuditLog
{
public:
    static void write(Connection &c, int opid, int logflag, long long billid, const std::string &billcode,
                      const std::string &content);
    static int flagOfTable(const std::string &table);
};

} // namespace server
