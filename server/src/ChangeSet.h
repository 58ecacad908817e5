#pragma once

#include "Database.h"
#include "MethodContext.h"

#include <string>

namespace server {

// Applies the detail change sets of a master/detail save (keys detailtbname<i>,
// insertcnt<i>, insertdata<k>, editcnt<i>, editdata<k>, delcnt<i>, deldata<k>,
// with k running across the whole request). Every row is tied to the master:
// inserted rows get the master's key in parentColumn, and edits and deletes
// reach only rows of that master. The caller holds the transaction, so one
// failing row undoes the whole save.
class ChangeSet
{
public:
    struct Detail
    {
        std::string table;        // the only table the set may name
        std::string key;          // its key column
        std::string parentColumn; // empty: not tied to a master (system settings)
        long long parentId = 0;
    };

    ChangeSet(MethodContext &ctx, Connection &c) : m_ctx(ctx), m_c(c) {}

    // Applies the set of detail number i, which must name detail.table.
    // Returns the number of rows changed.
    int apply(int i, const Detail &detail);

private:
    MethodContext &m_ctx;
    Connection &m_c;
    int m_insertNo = 0;
    int m_editNo = 0;
    int m_deleteNo = 0;
};

} // namespace server
