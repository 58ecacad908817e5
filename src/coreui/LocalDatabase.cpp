/*
 * Opens the local SQLite files on one connection per thread and runs reads and writes on it.
 * ReadLocalQuery and ExecLocalStatement both get the calling thread's connection from
 * LocalConnection and then go through runQuery. The names of the connections made are kept in a
 * thread-local list, so that each is closed by the thread that opened it, at its end or through
 * CloseLocalConnections. Failures come back as a false or invalid result with a text in `error`; a
 * message box appears only in CheckDataFiles.
 */
#include "coreui/LocalDatabase.h"

#include "core/ClientSession.h"
#include "core/MemTable.h"
#include "coreui/MessageBoxes.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

namespace coreui
{

namespace
{

// Removes the thread's connections when the thread ends.
struct ThreadConnections {
    QStringList names;
    ~ThreadConnections() { closeAll(); }
    void closeAll()
    {
        for (const QString &name : names) {
            {
                // The inner block ends the life of `db` before removeDatabase runs; Qt warns that
                // a connection is still in use while a handle to it exists.
                QSqlDatabase db = QSqlDatabase::database(name, false);
                if (db.isValid())
                    db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
        names.clear();
    }
};

thread_local ThreadConnections t_connections;

// The part of the connection name that is the same on every thread: the session's definition, or
// the file name when that is empty.
QString connectionBase(LocalDb db)
{
    const auto &s = core::Session();
    QString def;
    switch (db) {
    case LocalDb::ConCfg:
        def = s.ConnDefConCfg;
        break;
    case LocalDb::GridCfg:
        def = s.ConnDefGridCfg;
        break;
    case LocalDb::PrintCfg:
        def = s.ConnDefPrintCfg;
        break;
    }
    return def.isEmpty() ? LocalDbFileName(db) : def;
}

// Unsigned columns share the signed kind of their width, and any type not listed, such as a date,
// becomes text.
core::FieldKind kindForSql(const QSqlField &field)
{
    switch (field.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return core::FieldKind::Int32;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return core::FieldKind::Int64;
    case QMetaType::Double:
    case QMetaType::Float:
        return core::FieldKind::Double;
    case QMetaType::Bool:
        return core::FieldKind::Boolean;
    case QMetaType::QByteArray:
        return core::FieldKind::Blob;
    default:
        return core::FieldKind::WideText;
    }
}

} // namespace

QString LocalDbFileName(LocalDb db)
{
    switch (db) {
    case LocalDb::ConCfg:
        return QStringLiteral("cltconcfg.db");
    case LocalDb::GridCfg:
        return QStringLiteral("cltgridcfg.db");
    case LocalDb::PrintCfg:
        return QStringLiteral("cltprintcfg.db");
    }
    return {};
}

QString LocalDbPath(LocalDb db, const QString &appDir)
{
    const QString dir = appDir.isEmpty() ? core::Session().AppDir : appDir;
    return QDir(dir).filePath(LocalDbFileName(db));
}

QString FirstMissingLocalDb(const QString &appDir)
{
    for (LocalDb db : {LocalDb::ConCfg, LocalDb::GridCfg, LocalDb::PrintCfg})
        if (!QFileInfo(LocalDbPath(db, appDir)).isFile())
            return LocalDbFileName(db);
    return {};
}

bool CheckDataFiles(const QString &appDir)
{
    const QString missing = FirstMissingLocalDb(appDir);
    if (missing.isEmpty())
        return true;
    // The missing file is known here by its name alone, so it is compared with each file name;
    // what is left over is the print file.
    if (missing == LocalDbFileName(LocalDb::ConCfg))
        ShowInfo(QStringLiteral("客户端连接配置文件丢失！"));
    else if (missing == LocalDbFileName(LocalDb::GridCfg))
        ShowInfo(QStringLiteral("客户端表格配置文件丢失！"));
    else
        ShowInfo(QStringLiteral("客户端打印配置文件丢失！"));
    return false;
}

QSqlDatabase LocalConnection(LocalDb which, QString *error)
{
    const QString path = LocalDbPath(which);
    // The thread id in hexadecimal makes the name unique per thread: base "cltconcfg.db" on thread
    // 0x1a2c gives "cltconcfg.db_1a2c".
    const QString name = connectionBase(which) + QLatin1Char('_') +
                         QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);
    // With false the lookup does not open the connection, so a missing or closed file can be dealt
    // with first.
    QSqlDatabase db = QSqlDatabase::database(name, false);
    const bool present = QFileInfo(path).isFile();
    // An open connection is reused only while it still points at the current path; when the
    // session's AppDir has changed, the code below reopens it on the new file.
    if (present && db.isValid() && db.isOpen() && db.databaseName() == path)
        return db;
    // Opened, never created: a missing file is a failure, not a new database.
    if (!present) {
        // Only closed, not removed: the name stays registered, and a later call opens it again
        // once the file is back.
        if (db.isValid())
            db.close();
        if (error)
            *error = QStringLiteral("本地数据库不存在：") + path;
        return {};
    }
    if (!db.isValid()) {
        // The name is recorded only when it is newly added, so it stands once in the list that
        // closeAll walks.
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        t_connections.names.append(name);
    }
    // File name and options take effect at the next open, so the connection is closed before they
    // are set.
    db.close();
    db.setDatabaseName(path);
    // Makes a statement wait up to 5000 ms for another connection's lock before it fails as busy.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return {};
    }
    return db;
}

void CloseLocalConnections()
{
    t_connections.closeAll();
}

namespace
{
// Prepares the statement, binds the values in order and runs it; the
// driver's text in `error` when any step fails.
bool runQuery(QSqlQuery &query, const QString &sql, const QVariantList &binds, QString *error)
{
    if (query.prepare(sql)) {
        for (const QVariant &v : binds)
            query.addBindValue(v);
        if (query.exec())
            return true;
    }
    if (error)
        *error = query.lastError().text();
    return false;
}
} // namespace

bool ReadLocalQuery(LocalDb which, const QString &sql, const QVariantList &binds, core::MemTable &out,
                    QString *error)
{
    // Closed before anything can fail, so a failed read never leaves the rows of an earlier one in
    // `out`.
    out.close();
    QSqlDatabase db = LocalConnection(which, error);
    if (!db.isValid())
        return false;
    QSqlQuery query(db);
    // Must be set before the statement is prepared; the rows are walked once from first to last,
    // so the driver need not cache them.
    query.setForwardOnly(true);
    if (!runQuery(query, sql, binds, error))
        return false;
    // The columns come from the result itself, not from its rows, so a query that finds nothing
    // still gives a table with its fields and no rows.
    const QSqlRecord record = query.record();
    QList<core::FieldDef> fields;
    for (int i = 0; i < record.count(); ++i) {
        core::FieldDef def;
        def.name = record.fieldName(i);
        def.kind = kindForSql(record.field(i));
        if (def.kind == core::FieldKind::WideText)
            def.size = 255;
        def.attributes = core::FieldAttr::AllowNull;
        fields.append(def);
    }
    // The rows go into a separate table that carries the name of `out`; `out` takes them over only
    // after the last row.
    core::MemTable table(out.tableName());
    table.create(fields);
    while (query.next()) {
        table.append();
        for (int i = 0; i < record.count(); ++i) {
            const QVariant v = query.value(i);
            // A null is not written, so the field stays as append() made it.
            if (!v.isNull())
                table.setValue(i, v);
        }
        table.post();
    }
    table.acceptChanges();
    table.first();
    out.takeOver(table);
    return true;
}

// True means that the statement ran, not that it changed something: an update that matches no row
// also succeeds.
bool ExecLocalStatement(LocalDb which, const QString &sql, const QVariantList &binds, QString *error)
{
    QSqlDatabase db = LocalConnection(which, error);
    if (!db.isValid())
        return false;
    QSqlQuery query(db);
    return runQuery(query, sql, binds, error);
}

} // namespace coreui
