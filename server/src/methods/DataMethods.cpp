// The generic data methods: the paged read and the insert, update and delete
// of one row of a table, each driven by the client's SQL pieces inside the fence.

#include "Access.h"
#include "AsciiText.h"
#include "AuditLog.h"
#include "MasterDataRules.h"
#include "MethodContext.h"
#include "MethodError.h"
#include "MethodRegistry.h"
#include "OfficeRules.h"
#include "StaffRules.h"
#include "Numbering.h"
#include "Payload.h"
#include "SqlFragment.h"
#include "TableWrites.h"

#include <algorithm>

namespace server {

namespace {

int pageSizeOf(Connection &c)
{
    Statement s = c.prepareKept("SELECT cfgvalues FROM xt_accountset WHERE cfgkey = 'pagesize_p' "
                            "ORDER BY accountsetid LIMIT 1");
    int size = 100;
    if (s.step()) {
        try {
            size = std::stoi(s.text(0));
        } catch (...) {
            size = 100;
        }
    }
    return std::clamp(size, 1, 100000);
}

// The keys of every row of a paged read, in its order, kept while the tables
// it reads are unchanged: a list is paged through with the same where text and
// sort, so each page after the first costs only its own rows. Nothing when the
// table's first column is no integer key. A sort by names the field list gives
// ("... as label") needs those fields beside the key: sortedFields are they,
// and they belong to the list's identity, since one name may stand for
// different fields from one request to the next.
Database::KeyList pageKeys(MethodContext &ctx, Connection &c, const std::string &table, const std::string &alias,
                           const std::string &from, const std::string &order, const std::string &sortedFields)
{
    const auto columns = ctx.db().columnsOf(table);
    if (columns.empty())
        return nullptr;
    std::string cacheKey = from + '\x1f' + order;
    if (!sortedFields.empty())
        cacheKey += '\x1f' + sortedFields;
    if (auto keys = ctx.db().cachedKeys(ctx.accountId(), cacheKey))
        return keys;
    const std::string key = (alias.empty() ? table : alias) + "." + columns.front();
    std::set<std::string> tablesRead;
    Statement s = c.prepareFencedRead("SELECT " + key + (sortedFields.empty() ? "" : ", " + sortedFields) + from +
                                          (order.empty() ? "" : " ORDER BY " + order),
                                      tablesRead);
    // The versions before the first row is read: a change committed after
    // this makes the list out of date at once.
    Database::TableVersions versions = ctx.db().versionsOf(ctx.accountId(), tablesRead);
    auto keys = std::make_shared<std::vector<long long>>();
    while (s.step()) {
        if (sqlite3_column_type(s.get(), 0) != SQLITE_INTEGER)
            return nullptr;
        keys->push_back(s.integer(0));
    }
    ctx.db().storeKeys(ctx.accountId(), cacheKey, std::move(versions), keys);
    return keys;
}

// The reply of a read: its rows, the number of pages and of rows.
Json pageReply(MethodContext &ctx, Statement &s, long long pages, long long count, int *rows = nullptr)
{
    Json r;
    r["msg"] = "";
    r["datacontent"] = ctx.largeValue("datacontent", Payload::fromStatement(s, rows));
    r["datapage"] = pages;
    r["datacount"] = count;
    return r;
}

// AA_GetPackData: flag 0 (and any flag but 1) all rows, flag 1 one page.
Json getPackData(MethodContext &ctx)
{
    Connection c = ctx.account();
    const Operator op = ctx.requireOperator(c);
    const long long flag = ctx.integer("flag");
    std::string table, alias;
    if (!SqlFragment::parseTableName(ctx.text("tablename"), table, alias) ||
        !ctx.db().readableTables().count(table))
        throw MethodError("不允许的操作：表或视图" + ctx.text("tablename") + "不存在");
    Access::requireReadable(c, op, table, ctx.text("fldname"), ctx.text("condition"), ctx.text("sort"));
    // Confidential attachments are listed only to holders of their right: the
    // read goes to the rows that are not confidential, under the same name.
    std::string source = table;
    if ((table == "aa_picfile" || table == "v_aa_picfilelist") &&
        !Access::hasRight(c, op, Access::code(Access::ConfidentialAttachments, RightAction::Browse))) {
        source = "(SELECT * FROM " + table + " WHERE ifnull(bm,0) = 0)";
        if (alias.empty())
            alias = table;
    }
    // Private notes are their author's only, whatever the condition asks for.
    if (const std::string visible = OfficeRules::readRestriction(table, op); !visible.empty()) {
        source = "(SELECT * FROM " + table + " WHERE " + visible + ")";
        if (alias.empty())
            alias = table;
    }
    const SqlFragment::Fields fields = SqlFragment::translateFields(ctx.text("fldname"));
    const std::string where = trimmed(SqlFragment::translate(ctx.text("condition")));
    const std::string order = trimmed(SqlFragment::translate(ctx.text("sort")));
    const std::string from = " FROM " + source + (alias.empty() ? "" : " " + alias) +
                             (where.empty() ? "" : " WHERE " + where);
    std::string sql = "SELECT " + fields.sql + from + (order.empty() ? "" : " ORDER BY " + order);

    long long pages = 0, count = 0;
    if (flag == 1) {
        const int pageSize = pageSizeOf(c);
        // A page number is a 32-bit number: its offset then always fits.
        const long long page = std::max(1, ctx.int32("curpage", 1));
        const long long offset = (page - 1) * pageSize;
        const std::string sortedFields = SqlFragment::fieldsNamedBy(fields, order);
        if (const auto keys = fields.limit ? nullptr : pageKeys(ctx, c, table, alias, from, order, sortedFields)) {
            // The ordered keys of the whole read are known: the page is read by
            // its keys, bound to a statement that every full page of the list
            // shares (compiled once per connection, not once per page).
            count = static_cast<long long>(keys->size());
            pages = (count + pageSize - 1) / pageSize;
            const long long first = std::min(offset, count);
            const long long last = std::min<long long>(count, offset + pageSize);
            if (first < last) {
                const std::string name = alias.empty() ? table : alias;
                const std::string key = name + "." + ctx.db().columnsOf(table).front();
                // The rows come in the order of the key list, which the CROSS
                // JOIN makes SQLite walk first: no sort, and no rank worked out
                // per row. The outer select sees the source's columns only, under
                // its own name, as a plain read of it would.
                std::string values;
                for (long long i = first; i < last; ++i)
                    values += (i == first ? "(?" : ",(?") + std::to_string(i - first + 1) + ")";
                sql = "WITH pagekeys(id) AS (VALUES " + values + ") SELECT " + fields.sql + " FROM (SELECT " + name +
                      ".* FROM pagekeys CROSS JOIN " + source + (alias.empty() ? "" : " " + alias) + " ON " + key +
                      " = pagekeys.id) " + name;
                Statement s = c.prepareFencedKept(sql, std::string(), Fence::Mode::Read);
                // The keys of one table, or of a view whose joins find one row
                // each, are unique: every row comes once.
                for (long long i = first; i < last; ++i)
                    s.bind(static_cast<int>(i - first + 1), (*keys)[static_cast<size_t>(i)]);
                return pageReply(ctx, s, pages, count);
            }
            sql = "SELECT " + fields.sql + " FROM " + source + (alias.empty() ? "" : " " + alias) + " WHERE 0";
        } else {
            Statement counter = c.prepareFenced("SELECT count(*)" + from, Fence::Mode::Read);
            counter.step();
            count = counter.integer(0);
            if (fields.limit)
                count = std::min(count, *fields.limit);
            pages = (count + pageSize - 1) / pageSize;
            long long limit = pageSize;
            if (fields.limit)
                limit = std::max<long long>(0, std::min<long long>(limit, *fields.limit - offset));
            sql += " LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset);
        }
    } else if (fields.limit) {
        sql += " LIMIT " + std::to_string(*fields.limit);
    }
    Statement s = c.prepareFenced(sql, Fence::Mode::Read);
    if (flag == 1)
        return pageReply(ctx, s, pages, count);
    int rows = 0;
    Json r = pageReply(ctx, s, 0, 0, &rows);
    r["datapage"] = rows > 0 ? 1 : 0;
    r["datacount"] = rows;
    return r;
}

// aa_staff through the generic update. Every operator changes his own idle
// minutes and print channel (his settings). Other columns need the staff
// modify right; the administrator and use flags, and the rows of
// administrators, only an administrator.
std::string staffUpdateRestriction(MethodContext &ctx, Connection &c, const Operator &op, const std::string &set)
{
    if (op.admin)
        return {};
    const auto cols = TableWrites::assignedColumns(set);
    const bool ownSettings = std::all_of(cols.begin(), cols.end(), [](const std::string &col) {
        return col == "idlemin" || col == "printwayid";
    });
    if (ownSettings)
        return "staffid = " + std::to_string(op.id);
    for (const std::string &col : cols)
        if (col == "gly_flag" || col == "useflag")
            throw MethodError(Access::administratorRefusal());
    Access::requireRight(ctx, c, Access::code(Access::Staff, RightAction::Modify));
    return "ifnull(gly_flag,0) = 0";
}

Json insert1(MethodContext &ctx)
{
    Connection c = ctx.account();
    const Operator op = ctx.requireOperator(c);
    const std::string table = ctx.text("tbname");
    TableWrites::requireTable(ctx.db(), table);
    if (!TableWrites::genericInsert(table))
        throw MethodError("不允许的操作：不能在" + table + "中新增");
    Access::requireTableRight(ctx, c, table, RightAction::Add);
    // The key is the database's to give, never the client's: TableWrites
    // refuses it under any of its names.
    const long long billflag = ctx.integer("billflag");
    const int rule = billflag == 1 ? Numbering::ruleOfBillId(ctx.integer("billid")) : 0;
    Transaction t(c);
    // With numbering the duplicate condition is about the (empty) typed code.
    if (billflag != 1)
        TableWrites::duplicateTest(c, table, ctx.text("condition"), ctx.text("repeat"));
    const long long id = TableWrites::insert(c, table, ctx.text("fldname"), ctx.text("fldcontent"), rule);
    MasterDataRules::stampInsert(c, table, id, op);
    OfficeRules::stampInsert(c, table, id, op);
    AuditLog::write(c, op.id, AuditLog::flagOfTable(table), id, {}, "新增：" + table);
    t.commit();
    Json r;
    r["msg"] = "";
    r["mytbid"] = id;
    return r;
}

Json update1(MethodContext &ctx)
{
    Connection c = ctx.account();
    const Operator op = ctx.requireOperator(c);
    const std::string table = ctx.text("tbname");
    TableWrites::requireTable(ctx.db(), table);
    if (!TableWrites::genericUpdate(table))
        throw MethodError("不允许的操作：不能修改" + table);
    const std::string set = ctx.text("fldcontent");
    std::string restriction;
    // Opening an announcement counts a reading, whoever reads it.
    const bool readCount = OfficeRules::isReadCount(table, set);
    if (table == "aa_staff")
        restriction = staffUpdateRestriction(ctx, c, op, set);
    else if (!readCount)
        Access::requireTableRight(ctx, c, table, RightAction::Modify);
    // The author and the reading count are the server's; the editors send
    // the changing operator with every change, and the stamp below writes the
    // request's operator over it.
    if (OfficeRules::governs(table) && !readCount)
        for (const std::string &column : TableWrites::assignedColumns(set))
            if (column == "opid" || column == "viewcnt")
                throw MethodError("不允许的操作：不能修改" + column);
    Transaction t(c);
    if (OfficeRules::governs(table) && !readCount)
        restriction = OfficeRules::requireAuthor(c, op, table, ctx.text("condition"), false);
    TableWrites::updateCheck(c, table, ctx.text("checkfld"), ctx.text("checkid"));
    // The log names each changed record, so that a record's own log finds it.
    const std::vector<long long> keys = TableWrites::keysWhere(c, table, ctx.text("condition"), restriction);
    const int changed = TableWrites::update(c, table, set, ctx.text("condition"), restriction);
    if (changed == 0)
        throw MethodError("记录不存在或已被删除！");
    MasterDataRules::stampUpdate(c, table, ctx.text("condition"), restriction, op);
    if (table == "aa_staff")
        StaffRules::stampUpdate(c, ctx.text("condition"), restriction, op);
    if (!readCount)
        OfficeRules::stampUpdate(c, table, ctx.text("condition"), op);
    // A product, customer or staff member is named as the operator knows it,
    // not by the condition that found it.
    for (const long long key : keys) {
        const std::string name = AuditLog::recordName(c, table, key);
        AuditLog::write(c, op.id, AuditLog::flagOfTable(table), key, {},
                        "修改：" + table + " " + (name.empty() ? ctx.text("condition") : name));
    }
    t.commit();
    return okResult();
}

Json delete1(MethodContext &ctx)
{
    Connection c = ctx.account();
    const Operator op = ctx.requireOperator(c);
    const std::string table = ctx.text("tbname");
    TableWrites::requireTable(ctx.db(), table);
    if (!TableWrites::genericDelete(table))
        throw MethodError("不允许的操作：不能删除" + table + "中的记录");
    std::string restriction;
    if (table == "xt_log") {
        MethodContext::requireAdmin(op);
    } else if (table == "aa_stafflvcfg") {
        restriction = "staffid = " + std::to_string(op.id); // only one's own grid layouts
    } else {
        Access::requireTableRight(ctx, c, table, RightAction::Delete);
    }
    if (table == "aa_staff") {
        // Never the operator himself; an administrator only by an administrator.
        restriction = "staffid <> " + std::to_string(op.id) + (op.admin ? "" : " AND ifnull(gly_flag,0) = 0");
    }
    Transaction t(c);
    if (OfficeRules::governs(table))
        restriction = OfficeRules::requireAuthor(c, op, table, ctx.text("condition"), true);
    MasterDataRules::refuseUsedRows(c, table, ctx.text("condition"), restriction);
    if (table == "aa_staff")
        StaffRules::refuseDelete(c, op, ctx.text("condition"));
    const int removed = TableWrites::remove(c, table, ctx.text("condition"), restriction);
    if (removed == 0 && table != "aa_stafflvcfg")
        throw MethodError("记录不存在或不能删除！");
    if (table != "aa_stafflvcfg")
        AuditLog::write(c, op.id, AuditLog::flagOfTable(table), 0, {}, "删除：" + table + " " + ctx.text("condition"));
    t.commit();
    return okResult();
}

} // namespace

RECEIPT_SERVER_METHODS(DataMethods)
{
    registry.add("AA_GetPackData", &getPackData);
    registry.add("AA_Insert1", &insert1);
    registry.add("AA_Update1", &update1);
    registry.add("AA_Delete1", &delete1);
}

} // namespace server
