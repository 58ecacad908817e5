#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

namespace core
{
class MemTable;
}

namespace coreui
{

// The three local databases in the program folder. The client opens them and
// never creates them: they are built with the program and shipped beside it.
enum class LocalDb { ConCfg, GridCfg, PrintCfg };

// "cltconcfg.db", "cltgridcfg.db", "cltprintcfg.db".
QString LocalDbFileName(LocalDb db);
// The file in the program folder `appDir` (the session's AppDir when empty).
QString LocalDbPath(LocalDb db, const QString &appDir = QString());
// The first of the three files (in the order connection, grid, print) that is
// missing from the program folder, or empty text when all are there.
QString FirstMissingLocalDb(const QString &appDir = QString());

// The start-up check: the first missing file is reported ("客户端连接配置文件丢失！",
// "客户端表格配置文件丢失！" or "客户端打印配置文件丢失！") and the result is false; the
// start then ends. The files are never created here.
bool CheckDataFiles(const QString &appDir = QString());

// The calling thread's connection to a database, opened on first use and
// closed when the thread ends; one connection per thread and database, as
// SQLite connections must not be shared between threads. Invalid (and an
// error set) when the file is missing or cannot be opened.
QSqlDatabase LocalConnection(LocalDb db, QString *error = nullptr);

// Closes and removes the calling thread's connections (the program's end
// does this on the UI thread before an update program may replace the files).
void CloseLocalConnections();

// Runs a read on the calling thread's connection and copies its columns and
// rows into `out`, replacing its structure and contents; the values of `binds`
// fill the query's placeholders. On a failure `out` stays closed.
bool ReadLocalQuery(LocalDb db, const QString &sql, const QVariantList &binds, core::MemTable &out,
                    QString *error = nullptr);

// Runs a statement that writes (insert, update, delete); false on a failure.
bool ExecLocalStatement(LocalDb db, const QString &sql, const QVariantList &binds, QString *error = nullptr);

} // namespace coreui
