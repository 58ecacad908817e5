#pragma once

#include "Database.h"

#include <string>
#include <vector>

namespace server {

// The writes that a client's SQL pieces drive (column lists, value lists, set
// lists, conditions), each compiled inside the fence with the one table it
// may change. An insert or update names only the table's own declared columns
// and never its key, under its name or SQLite's rowid, oid and _rowid_; every
// value it writes must fit its column's kind (ColumnKinds), or the write is
// refused naming the column. The callers hold the transaction, which undoes a
// refused write.
class TableWrites
{
public:
    // Tables the generic insert, update and delete methods may change.
    static bool genericInsert(const std::string &table);
    static bool genericUpdate(const std::string &table);
    static bool genericDelete(const std::string &table);

    // INSERT INTO table (columns) VALUES (values). With a numbering rule and a
    // value list one item short (or an empty last value), the last column
    // ("tablecode") gets the next number. extraColumns/extraValues (server
    // values, bound) are appended. Returns the new row's key.
    static long long insert(Connection &c, const std::string &table, const std::string &columns,
                            const std::string &values, int numberingRule,
                            const std::vector<std::pair<std::string, std::string>> &extra = {});
    // Refuses when a row matches condition (the duplicate test of an insert).
    static void duplicateTest(Connection &c, const std::string &table, const std::string &condition,
                              const std::string &caption);
    // Refuses when a row matches checkfld but not checkid (an update's test).
    static void updateCheck(Connection &c, const std::string &table, const std::string &checkfld,
                            const std::string &checkid);
    // UPDATE table SET set WHERE (condition) [AND extraWhere]; the changed rows.
    static int update(Connection &c, const std::string &table, const std::string &set, const std::string &condition,
                      const std::string &extraWhere = {});
    static int remove(Connection &c, const std::string &table, const std::string &condition,
                      const std::string &extraWhere = {});
    // The keys of the rows WHERE (condition) [AND extraWhere], in key order.
    static std::vector<long long> keysWhere(Connection &c, const std::string &table, const std::string &condition,
                                            const std::string &extraWhere = {});

    // Throws unless every value of the row fits the kind of its column (see
    // ColumnKinds): for a row the server wrote from a client's values itself.
    static void requireFittingRow(Connection &c, const std::string &table, long long id);

    // The columns a set list assigns ("a=1,b='x'" -> a, b); throws on a malformed list.
    static std::vector<std::string> assignedColumns(const std::string &set);
    // The id of a "key=123" piece; throws unless the piece is exactly that.
    static long long keyValue(const std::string &piece, const std::string &key);
    // The primary key column of a table of the schema.
    static std::string keyOf(Database &db, const std::string &table);
    // Throws unless the table exists in the schema.
    static void requireTable(Database &db, const std::string &table);
};

} // namespace server
