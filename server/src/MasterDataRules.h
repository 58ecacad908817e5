#pragma once

#include "MethodContext.h"

#include <string>

namespace server {

// What the server itself decides about writes to the master data (the
// dictionaries, product templates and customers), whatever the client sends:
// - the coded right of the write: dictionaries 01001xx, customers 01006xx,
//   product templates 01025xx (action 03 add, 04 modify, 05 delete);
// - the audit columns of customers and products: startdate (insert),
//   updatetime and updateop from the server's clock and the request's operator;
// - no delete of a row that receipts or template lines still use.
class MasterDataRules
{
public:
    enum class Write { Insert, Update, Delete };

    // The right code of a write to the table, or "" when the table has none here.
    static std::string rightOf(const std::string &table, Write write);
    // Throws the refusal unless the operator holds that right.
    static void requireRight(Connection &c, const Operator &op, const std::string &table, Write write);

    // Sets the audit columns of the new row (key = id) or of the rows the
    // update's condition names; nothing for other tables.
    static void stampInsert(Connection &c, const std::string &table, long long id, const Operator &op);
    static void stampUpdate(Connection &c, const std::string &table, const std::string &condition,
                            const std::string &restriction, const Operator &op);

    // Throws a refusal naming the first row of the delete's condition that is
    // still in use.
    static void refuseUsedRows(Connection &c, const std::string &table, const std::string &condition);
};

} // namespace server
