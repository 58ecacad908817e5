#pragma once

#include "BlockText.h"
#include "Statement.h"

#include <map>
#include <string>

namespace server {

// Turns the rows of a statement into the `datacontent` of a reply: Base64 of
// the data-set document that the client's memory tables load. Column types
// come from the declared types of the schema (see sql/schema.sql); computed
// columns take the declared type given in hints by name, else the type of
// their values. The columns are there even when no row is.
class Payload
{
public:
    using Hints = std::map<std::string, std::string>; // column name -> declared type

    static BlockText fromStatement(Statement &s, int *rowCount = nullptr, const Hints &hints = {});
    // The same through core's writer alone (for comparison in tests).
    static std::string fromStatementByCoreWriter(Statement &s, int *rowCount = nullptr, const Hints &hints = {});

private:
    static BlockText build(Statement &s, int *rowCount, const Hints &hints, bool fast);
};

} // namespace server
