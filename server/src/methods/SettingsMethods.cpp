// Grid layouts per operator (XT_ColCfg, XT_ColCopy), the refresh commands
// (XT_Refresh) and the backup (XT_BakMyData).

#include "Access.h"
#include "AuditLog.h"
#include "MethodContext.h"
#include "MethodError.h"
#include "MethodRegistry.h"
#include "SqlFragment.h"
#include "SqlFunctions.h"
#include "TableWrites.h"

#include <sqlite3.h>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace server {

namespace {

// XT_ColCfg: replaces the operator's own rows of one grid.
Json colCfg(MethodContext &ctx)
{
    Connection c = ctx.account();
    const Operator op = ctx.requireOperator(c);
    const std::string grid = ctx.text("gridname");
    const long long rows = ctx.integer("rowcnt");
    const std::string columns = ctx.text("fldname");
    const auto cols = SqlFragment::parseColumnList(columns);
    if (!cols || cols->size() < 2 || (*cols)[0] != "staffid" || (*cols)[1] != "gridname")
        throw MethodError("字段列表不合法！");
    Transaction t(c);
    Statement del = c.prepare("DELETE FROM aa_stafflvcfg WHERE staffid = ? AND gridname = ?");
    del.bind(1, op.id).bind(2, grid);
    del.run();
    Statement pin = c.prepare("UPDATE aa_stafflvcfg SET staffid = ?, gridname = ?, stafflvcfgid = recid "
                              "WHERE recid = ?");
    for (long long i = 0; i < rows; ++i) {
        const auto piece = ctx.strings("insertdata" + std::to_string(i));
        if (piece.empty())
            throw MethodError("表格配置数据不完整！");
        const long long id = TableWrites::insert(c, "aa_stafflvcfg", columns, piece[0], 0);
        // The row belongs to the sender and this grid, whatever the values said.
        sqlite3_reset(pin.get());
        pin.bind(1, op.id).bind(2, grid).bind(3, id);
        pin.run();
    }
    t.commit();
    return okResult();
}

// XT_ColCopy: copies the source operator's rows of one grid to each target.
Json colCopy(MethodContext &ctx)
{
    Connection c = ctx.account();
    const Operator op = Access::requireRight(ctx, c, Access::code(Access::GridLayouts, RightAction::Add));
    const std::string grid = ctx.text("gridname");
    const long long source = ctx.integer("souid");
    const long long rows = ctx.integer("rowcnt");
    // An operator's layouts are his own: only an administrator copies from or
    // onto another operator.
    if (!op.admin && source != op.id)
        MethodContext::requireAdmin(op);
    std::string cols;
    for (const std::string &col : ctx.db().columnsOf("aa_stafflvcfg"))
        if (col != "recid" && col != "staffid" && col != "stafflvcfgid")
            cols += "," + col;
    Transaction t(c);
    for (long long i = 0; i < rows; ++i) {
        const auto piece = ctx.strings("insertdata" + std::to_string(i));
        if (piece.empty())
            throw MethodError("复制数据不完整！");
        long long target = 0;
        try {
            target = std::stoll(piece[0]);
        } catch (...) {
            throw MethodError("操作员编号不正确：" + piece[0]);
        }
        if (target == source)
            continue;
        if (!op.admin && target != op.id)
            MethodContext::requireAdmin(op);
        Statement del = c.prepare("DELETE FROM aa_stafflvcfg WHERE staffid = ? AND gridname = ?");
        del.bind(1, target).bind(2, grid);
        del.run();
        Statement copy = c.prepare("INSERT INTO aa_stafflvcfg (staffid" + cols + ") SELECT ?" + cols +
                                   " FROM aa_stafflvcfg WHERE staffid = ? AND gridname = ? ORDER BY recid");
        copy.bind(1, target).bind(2, source).bind(3, grid);
        copy.run();
    }
    t.commit();
    return okResult();
}

// XT_Refresh: 0 views, 1 keys, 2 mnemonic codes. SQLite keeps views and keys
// itself; the server refreshes its query planner's statistics.
Json refresh(MethodContext &ctx)
{
    Connection c = ctx.account();
    ctx.requireOperator(c);
    const long long flag = ctx.integer("refreshflag");
    if (flag < 0 || flag > 2)
        throw MethodError("刷新失败！");
    c.exec("PRAGMA optimize");
    return okResult();
}

// XT_BakMyData: a consistent copy of the account set's database in the
// server's backup folder.
Json backup(MethodContext &ctx)
{
    Connection c = ctx.account();
    const Operator op = ctx.requireOperator(c);
    MethodContext::requireRight(c, op, "0102103");
    const auto now = SqlFunctions::now();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", now.year, now.month, now.day, now.hour,
                  now.minute, now.second);
    const std::string name = "account" + std::to_string(ctx.accountId()) + "_" + stamp + ".db";
    const std::filesystem::path file = ctx.db().backupFolder() / name;
    // A backup holds the password hashes: readable by the server's user only
    // (SQLite keeps the mode of the file it opens).
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw MethodError("备份失败！");
    ::fchmod(fd, 0600);
    ::close(fd);
    sqlite3 *dest = nullptr;
    if (sqlite3_open(file.c_str(), &dest) != SQLITE_OK) {
        sqlite3_close(dest);
        throw MethodError("备份失败！");
    }
    sqlite3_backup *b = sqlite3_backup_init(dest, "main", c.handle(), "main");
    int rc = b ? sqlite3_backup_step(b, -1) : SQLITE_ERROR;
    if (b)
        sqlite3_backup_finish(b);
    sqlite3_close(dest);
    if (rc != SQLITE_DONE) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        throw MethodError("备份失败！");
    }
    {
        Transaction t(c);
        AuditLog::write(c, op.id, AuditLog::Other, 0, {}, "备份数据：" + name);
        t.commit();
    }
    Json r;
    r["msg"] = "";
    r["backfile"] = file.string();
    return r;
}

} // namespace

RECEIPT_SERVER_METHODS(SettingsMethods)
{
    registry.add("XT_ColCfg", &colCfg);
    registry.add("XT_ColCopy", &colCopy);
    registry.add("XT_Refresh", &refresh);
    registry.add("XT_BakMyData", &backup);
}

} // namespace server
