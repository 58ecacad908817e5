#pragma once

// The receipts and receipt lines of the benchmarks over many receipts, each
// kind written in one statement on the caller's connection (inside its
// transaction).

#include "Database.h"

#include <string>

namespace benchdata
{

// Runs `insertSelect` ("INSERT INTO ... SELECT ... FROM n") over the numbers
// n.i from `first` to `last`.
inline void InsertNumbered(server::Connection &c, int first, int last, const std::string &insertSelect)
{
    c.exec("WITH RECURSIVE n(i) AS (SELECT " + std::to_string(first) + " UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(last) + ") " + insertSelect);
}

// linesPerReceipt lines for each of the receipts 1 to receipts (by saleid),
// their products spread over 2,000 codes (CP00000 on) by a prime stride, the
// quantities 1 to qtyCycle at 12.5 each.
inline void AddReceiptLines(server::Connection &c, int receipts, int linesPerReceipt, int qtyCycle)
{
    const std::string qty = "(1 + i % " + std::to_string(qtyCycle) + ")";
    InsertNumbered(c, 0, receipts * linesPerReceipt - 1,
                   "INSERT INTO ss_saledetail (saleid, tablecode, name, goodsmodal, unit_name, qty, price, amt, "
                   "d_remark) SELECT 1 + i / " + std::to_string(linesPerReceipt) +
                       ", printf('CP%05d', (i * 7919) % 2000), '产品' || ((i * 7919) % 2000), 'A4', '个', " + qty +
                       ", 12.5, " + qty + " * 12.5, '' FROM n");
}

} // namespace benchdata
