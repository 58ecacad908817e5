#pragma once

// The receipt lines of the benchmarks over many receipts, written in one
// statement on the caller's connection (inside its transaction).

#include "Database.h"

#include <string>

namespace benchdata
{

// linesPerReceipt lines for each of the receipts 1 to receipts (by saleid),
// their products spread over 2,000 codes (CP00000 on) by a prime stride, the
// quantities 1 to qtyCycle at 12.5 each.
inline void AddReceiptLines(server::Connection &c, int receipts, int linesPerReceipt, int qtyCycle)
{
    const std::string qty = "(1 + i % " + std::to_string(qtyCycle) + ")";
    c.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(receipts * linesPerReceipt - 1) +
           ") INSERT INTO ss_saledetail (saleid, tablecode, name, goodsmodal, unit_name, qty, price, amt, "
           "d_remark) SELECT 1 + i / " +
           std::to_string(linesPerReceipt) +
           ", printf('CP%05d', (i * 7919) % 2000), '产品' || ((i * 7919) % 2000), 'A4', '个', " + qty +
           ", 12.5, " + qty + " * 12.5, '' FROM n");
}

} // namespace benchdata
