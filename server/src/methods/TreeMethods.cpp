// AA_Tree1: the nodes of the two category trees (products, customers). The
// server keeps what makes a tree: the level code of every node (its parent's
// level code and a serial of four digits, so a prefix selects a subtree), the
// number of a node added without a code (its parent's code and a serial of two
// digits), unique codes, and no deletion of categories that rows still use.

#include "Access.h"
#include "AuditLog.h"
#include "MethodContext.h"
#include "MethodError.h"
#include "MethodRegistry.h"
#include "TableWrites.h"

#include <cstdio>

namespace server {

namespace {

struct TreeTable
{
    const char *table;
    const char *key;
    const char *usedBy;    // the rows that carry a category of this tree
    const char *usedWhat;  // what they are called in a refusal
};
// Only these two tables, each with its own key.
const TreeTable kTrees[] = {{"aa_goodstype", "goodstypeid", "aa_goods", "产品"},
                            {"aa_companytype", "companytypeid", "aa_company", "客户"}};

const TreeTable &treeOf(MethodContext &ctx)
{
    const std::string table = ctx.text("tbname");
    for (const TreeTable &t : kTrees)
        if (table == t.table) {
            if (ctx.has("keyid") && ctx.text("keyid") != t.key)
                throw MethodError("不允许的操作：" + table + "的主键不是" + ctx.text("keyid"));
            return t;
        }
    throw MethodError("不允许的操作：" + table + "不是类别表");
}

std::string serial(long long n, int width)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, n);
    return buf;
}

// The level code and code of the parent (both empty at the top level).
bool parentCodes(Connection &c, const TreeTable &t, long long parentId, std::string &level, std::string &code)
{
    if (parentId == -1)
        return true;
    Statement s = c.prepare(std::string("SELECT levelcode, tablecode FROM ") + t.table + " WHERE " + t.key + " = ?");
    s.bind(1, parentId);
    if (!s.step())
        return false;
    level = s.text(0);
    code = s.text(1);
    return true;
}

// The next free code "prefix + serial" of the column among all rows of the table.
std::string nextCode(Connection &c, const TreeTable &t, const std::string &column, const std::string &prefix,
                     int width)
{
    Statement s = c.prepare(std::string("SELECT ") + column + " FROM " + t.table + " WHERE substr(" + column +
                            ", 1, ?) = ? AND length(" + column + ") = ?");
    s.bind(1, static_cast<long long>(prefix.size()))
        .bind(2, prefix)
        .bind(3, static_cast<long long>(prefix.size() + width));
    long long highest = 0;
    while (s.step()) {
        const std::string tail = s.text(0).substr(prefix.size());
        if (tail.find_first_not_of("0123456789") == std::string::npos && !tail.empty())
            highest = std::max(highest, std::stoll(tail));
    }
    return prefix + serial(highest + 1, width);
}

void requireUniqueCode(Connection &c, const TreeTable &t, const std::string &code, long long id)
{
    Statement s = c.prepare(std::string("SELECT 1 FROM ") + t.table + " WHERE tablecode = ? AND " + t.key +
                            " <> ? LIMIT 1");
    s.bind(1, code).bind(2, id);
    if (s.step())
        throw MethodError("编号【" + code + "】已存在，请重新输入！");
}

Json insertNode(MethodContext &ctx, Connection &c, const Operator &op, const TreeTable &t)
{
    Access::requireTableRight(ctx, c, t.table, RightAction::Add);
    Transaction tx(c);
    const long long id = TableWrites::insert(c, t.table, "name,namecode,parentid", ctx.text("fldcontent"), 0);
    long long parentId = -1;
    {
        Statement s = c.prepare(std::string("SELECT parentid FROM ") + t.table + " WHERE " + t.key + " = ?");
        s.bind(1, id);
        if (s.step() && !s.isNull(0))
            parentId = s.integer(0);
    }
    std::string parentLevel, parentCode;
    if (!parentCodes(c, t, parentId, parentLevel, parentCode))
        throw MethodError("上级类别不存在或已被删除！");
    // The code as typed (the client doubled its quotes for the SQL it once went into).
    std::string code = ctx.text("tbcode");
    for (size_t at = code.find("''"); at != std::string::npos; at = code.find("''", at + 1))
        code.erase(at, 1);
    if (code.empty())
        code = nextCode(c, t, "tablecode", parentCode, 2);
    requireUniqueCode(c, t, code, id);
    const std::string level = nextCode(c, t, "levelcode", parentLevel, 4);
    Statement s = c.prepare(std::string("UPDATE ") + t.table + " SET levelcode = ?, tablecode = ? WHERE " + t.key +
                            " = ?");
    s.bind(1, level).bind(2, code).bind(3, id);
    s.run();
    AuditLog::write(c, op.id, AuditLog::flagOfTable(t.table), id, {}, std::string("新增：") + t.table);
    tx.commit();
    Json r = okResult();
    r["mytbid"] = id;
    return r;
}

Json updateNode(MethodContext &ctx, Connection &c, const Operator &op, const TreeTable &t)
{
    Access::requireTableRight(ctx, c, t.table, RightAction::Modify);
    const std::string set = ctx.text("fldcontent");
    for (const std::string &column : TableWrites::assignedColumns(set))
        if (column != "name" && column != "namecode" && column != "tablecode")
            throw MethodError("不允许的操作：不能修改类别的" + column);
    const long long id = ctx.integer("tbid");
    Transaction tx(c);
    if (TableWrites::update(c, t.table, set, std::string(t.key) + "=" + std::to_string(id)) == 0)
        throw MethodError("记录不存在或已被删除！");
    Statement s = c.prepare(std::string("SELECT tablecode FROM ") + t.table + " WHERE " + t.key + " = ?");
    s.bind(1, id);
    const std::string code = s.step() ? s.text(0) : std::string();
    if (code.empty())
        throw MethodError("编号不能为空，请重新输入！");
    requireUniqueCode(c, t, code, id);
    AuditLog::write(c, op.id, AuditLog::flagOfTable(t.table), id, {}, std::string("修改：") + t.table);
    tx.commit();
    return okResult();
}

Json deleteAllNodes(MethodContext &ctx, Connection &c, const Operator &op, const TreeTable &t)
{
    Access::requireTableRight(ctx, c, t.table, RightAction::Delete);
    Transaction tx(c);
    Statement used = c.prepare(std::string("SELECT 1 FROM ") + t.usedBy + " u JOIN " + t.table + " k ON k." + t.key +
                               " = u." + t.key + " LIMIT 1");
    if (used.step())
        throw MethodError(std::string("还有") + t.usedWhat + "属于这些类别，不能全部删除！");
    c.exec(std::string("DELETE FROM ") + t.table);
    AuditLog::write(c, op.id, AuditLog::flagOfTable(t.table), 0, {}, std::string("全部删除：") + t.table);
    tx.commit();
    return okResult();
}

Json tree1(MethodContext &ctx)
{
    Connection c = ctx.account();
    const Operator op = ctx.requireOperator(c);
    const TreeTable &t = treeOf(ctx);
    const std::string flag = ctx.text("treeflag");
    if (flag == "0")
        return insertNode(ctx, c, op, t);
    if (flag == "1")
        return updateNode(ctx, c, op, t);
    if (flag == "2")
        return deleteAllNodes(ctx, c, op, t);
    throw MethodError("不允许的操作：treeflag " + flag);
}

} // namespace

RECEIPT_SERVER_METHODS(TreeMethods)
{
    registry.add("AA_Tree1", &tree1);
}

} // namespace server
