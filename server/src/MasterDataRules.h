#pragma once

#include "MethodContext.h"

#include <string>

namespace server {

// What the server itself decides about writes to the master data (the
// dictionaries, product templates, customers, products, categories,
// departments and staff), whatever the client sends (their rights: Access.h):
// - the audit columns of customers and products: startdate (insert),
//   updatetime and updateop from the server's clock and the request's operator;
// - no delete of a row that receipts or template lines still use.
class MasterDataRules
{
public:
    // Sets the audit columns of the new row (key = id) or of the rows the
    // update's condition names; nothing for other tables.
    static void stampInsert(Connection &c, const std::string &table, long long id, const Operator &op);
    static void stampUpdate(Connection &c, const std::string &table, const std::string &condition,
                            const std::string &restriction, const Operator &op);

    // Throws a refusal naming the first row of the delete's condition (within
    // the restriction the delete runs with) that is still in use.
    static void refuseUsedRows(Connection &c, const std::string &table, const std::string &condition,
                               const std::string &restriction = {});
};

} // namespace server
