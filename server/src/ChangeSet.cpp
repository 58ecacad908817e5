/*
 * Applies one numbered set of detail rows to its table: inserts first, then edits, then deletes,
 * each written through TableWrites. The counts are read under the set's own number, but the row
 * data is numbered by three member counters that carry on from one apply() call to the next. One
 * object must therefore serve a whole request, with its sets applied in the order they were
 * numbered. A refused row throws at once, leaving the earlier ones to the caller's rollback.
 */
#include "ChangeSet.h"
#include "AsciiText.h"

#include "MethodError.h"
#include "SqlFragment.h"
#include "Statement.h"
#include "TableWrites.h"

#include <algorithm>

namespace server {

int ChangeSet::apply(int i, const Detail &d)
{
    const std::string n = std::to_string(i);
    // The name sent is lower-cased before the comparison, so Detail::table has to be given in
    // lower case; the SQL below uses only that one.
    if (lower(m_ctx.text("detailtbname" + n)) != d.table)
        throw MethodError("明细表不正确：" + m_ctx.text("detailtbname" + n));
    // Used for inserts only: a new row may name neither its key nor its master. Edits have their
    // own check, because they may carry the master column.
    auto guardColumns = [&d](const std::vector<std::string> &cols) {
        for (const std::string &col : cols)
            if (col == d.key || (!d.parentColumn.empty() && col == d.parentColumn))
                throw MethodError("明细不能修改字段" + col);
    };
    // Stays empty for a set without a master; edits and deletes are then limited by the row key
    // alone.
    const std::string parentWhere =
        d.parentColumn.empty() ? std::string() : d.parentColumn + " = " + std::to_string(d.parentId);
    int changed = 0;

    const long long inserts = m_ctx.integer("insertcnt" + n);
    for (long long r = 0; r < inserts; ++r) {
        // With insertcnt1 = 2 the first set reads insertdata0 and insertdata1, and the next set
        // starts at insertdata2.
        const auto piece = m_ctx.strings("insertdata" + std::to_string(m_insertNo++));
        if (piece.size() < 2)
            throw MethodError("明细新增数据不完整！");
        auto cols = SqlFragment::parseColumnList(piece[0]);
        if (!cols)
            throw MethodError("明细字段列表不合法！");
        guardColumns(*cols);
        // The master's key comes from the caller's Detail, never from the columns the client sent.
        std::vector<std::pair<std::string, std::string>> extra;
        if (!d.parentColumn.empty())
            extra.emplace_back(d.parentColumn, std::to_string(d.parentId));
        TableWrites::insert(m_c, d.table, piece[0], piece[1], 0, extra);
        ++changed;
    }

    const long long edits = m_ctx.integer("editcnt" + n);
    for (long long r = 0; r < edits; ++r) {
        const auto piece = m_ctx.strings("editdata" + std::to_string(m_editNo++));
        if (piece.size() < 2)
            throw MethodError("明细修改数据不完整！");
        // An edited row is sent whole, its master key included; that key may
        // only keep its value (checked after the update, inside the transaction).
        bool assignsParent = false;
        for (const std::string &col : TableWrites::assignedColumns(piece[0])) {
            if (col == d.key)
                throw MethodError("明细不能修改字段" + col);
            assignsParent = assignsParent || (!d.parentColumn.empty() && col == d.parentColumn);
        }
        // The condition is rebuilt from the parsed number, so the client's own text does not
        // become part of the WHERE clause.
        const long long id = TableWrites::keyValue(piece[1], d.key);
        std::string where = d.key + " = " + std::to_string(id);
        // A row of another master matches nothing here and is refused just like a missing one.
        if (TableWrites::update(m_c, d.table, piece[0], where, parentWhere) != 1)
            throw MethodError("明细行不存在或已被删除：" + piece[1]);
        // The update matched on the old master key, so a changed one shows only afterwards: with
        // parentId 7 and an edit assigning 8, the row is updated, this query for 7 finds nothing,
        // and the save fails.
        if (assignsParent) {
            Statement still = m_c.prepare("SELECT 1 FROM " + d.table + " WHERE " + where + " AND " + parentWhere);
            if (!still.step())
                throw MethodError("明细不能修改字段" + d.parentColumn);
        }
        ++changed;
    }

    const long long deletes = m_ctx.integer("delcnt" + n);
    for (long long r = 0; r < deletes; ++r) {
        const auto piece = m_ctx.strings("deldata" + std::to_string(m_deleteNo++));
        if (piece.empty())
            throw MethodError("明细删除数据不完整！");
        const long long id = TableWrites::keyValue(piece[0], d.key);
        // A row already gone is not an error: the wanted state is reached. A
        // row of another record is refused, and the whole save with it.
        if (TableWrites::remove(m_c, d.table, d.key + " = " + std::to_string(id), parentWhere) == 0 &&
            !parentWhere.empty()) {
            // Looks by key alone: a hit means the row exists but the master condition kept it from
            // being deleted.
            Statement other = m_c.prepare("SELECT 1 FROM " + d.table + " WHERE " + d.key + " = ?");
            other.bind(1, id);
            if (other.step())
                throw MethodError("明细行不属于当前记录，不能删除：" + piece[0]);
        }
        // A delete counts even when its row had already gone.
        ++changed;
    }
    return changed;
}

} // namespace server
