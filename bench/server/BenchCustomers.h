#pragma once

// The customers of the benchmarks over a large list: `count` customers with
// codes KH000001 on, all in use, written in one transaction.

#include "Database.h"

#include <cstdio>
#include <string>

namespace benchdata {

inline void AddCustomers(server::Connection &c, int count)
{
    server::Transaction t(c);
    server::Statement s = c.prepare(
        "INSERT INTO aa_company (tablecode, name, namecode, phone, linkman, adr, useflag, startdate, updatetime, "
        "updateop) VALUES (?, ?, ?, ?, ?, ?, 0, '2023-09-01', '2023-09-01 10:00:00', '管理员')");
    for (int i = 1; i <= count; ++i) {
        sqlite3_reset(s.get());
        char code[16];
        std::snprintf(code, sizeof code, "KH%06d", i);
        s.bind(1, code).bind(2, "客户名称" + std::to_string(i) + "有限公司").bind(3, "KHMC" + std::to_string(i));
        s.bind(4, "0106200" + std::to_string(i)).bind(5, "联系人" + std::to_string(i % 97));
        s.bind(6, "北京市海淀区示范路" + std::to_string(i) + "号");
        s.run();
    }
    t.commit();
}

} // namespace benchdata
