#pragma once

#include <QString>
#include <QStringList>

namespace core {
class HttpClient;
class JsonBody;
class MemTable;
} // namespace core

namespace shell {

// The requests of the grid column settings window.

// The columns sent for each row: the table's columns from the second on,
// without recid, stafflvcfgid, staffid and gridname.
QStringList ColCfgColumns(const core::MemTable &rows);

// The value list of one row: opid, the quoted grid name, then each column's
// value (texts and dates quoted with quotes doubled, booleans 1/0, numbers as
// they are). A numeric cell left empty would leave ",," for the server to
// misread: the row is refused (false, with the column's name in `badColumn`).
bool ColCfgValueList(const core::MemTable &rows, int row, int opid, const QString &gridName,
                     const QStringList &columns, QString *values, QString *badColumn = nullptr);

// The body of XT_ColCfg; false when a row cannot be sent (see above).
bool ColCfgBody(const core::MemTable &rows, int opid, const QString &gridName, core::JsonBody *body,
                QString *error = nullptr);
// The body of XT_ColCopy.
core::JsonBody ColCopyBody(const QString &gridName, int sourceOperatorId, const QStringList &targetStaffIds);

// Sends the bodies: the reply's msg ("保存失败！" / "复制失败！" when none came).
QString PostColCfg(core::HttpClient &client, const core::MemTable &rows, const QString &gridName);
QString PostColCopy(core::HttpClient &client, const QString &gridName, int sourceOperatorId,
                    const QStringList &targetStaffIds);

// The where text of the restore: " staffid=N and gridname='G'".
QString ColCfgRestoreCondition(int opid, const QString &gridName);

} // namespace shell
