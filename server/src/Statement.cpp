/*
 * Steps a prepared statement and turns SQLite's result codes into a row flag or an exception.
 */
#include "Statement.h"

#include "MethodError.h"
#include "QueryBudget.h"

namespace server {

bool Statement::step()
{
    // A statement is busy between its first row and its end, so the budget is told once per run,
    // not per row.
    if (!sqlite3_stmt_busy(m_stmt))
        QueryBudget::statementStarts();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    if (rc == SQLITE_INTERRUPT)
        throw MethodError(QueryBudget::stoppedMessage());
    sqlite3 *db = sqlite3_db_handle(m_stmt);
    const int ext = sqlite3_extended_errcode(db);
    std::string msg = sqlite3_errmsg(db);
    // The low byte of an extended code is its primary code, so this covers every constraint kind.
    if ((ext & 0xff) == SQLITE_CONSTRAINT)
        throw DatabaseError("数据校验失败：" + msg);
    throw DatabaseError("数据库错误：" + msg);
}

void Statement::run()
{
    while (step()) {
    }
}

} // namespace server
