/*
 * Builds and sends the requests that save one operator's column settings, copy them to others, or
 * select the rows to delete for a restore. A save goes from the table through ColCfgColumns, which
 * picks the fields, and ColCfgValueList, which writes one row as SQL values, into the body that
 * PostColCfg sends. The field list and the value lists must keep the same order, because values
 * are matched to fields by position alone. The Post functions return a message text, not a flag;
 * the caller decides whether it means success.
 */
#include "GridColumnSettingsRequests.h"

#include "core/ClientSession.h"
#include "core/JsonBody.h"
#include "core/MemTable.h"
#include "core/SqlText.h"
#include "core/ServerRequest.h"
#include "core/TransText.h"

namespace shell {

namespace {

// Escaping comes before the outer quotes are added: a'b becomes 'a''b'.
QString Quoted(const QString &text) { return QLatin1Char('\'') + core::EscapeSqlText(text) + QLatin1Char('\''); }

// These kinds are written in quotes like text; a kind that is neither boolean, text nor date is
// written bare as a number.
bool IsDateKind(core::FieldKind kind)
{
    using K = core::FieldKind;
    return kind == K::DateTime || kind == K::Date || kind == K::Time || kind == K::TimeStamp;
}

} // namespace

// staffid and gridname are left out because the callers put them in front with the current
// operator and grid; sending them again would name the field twice. The names are compared without
// regard to case.
QStringList ColCfgColumns(const core::MemTable &rows)
{
    static const QStringList skipped = {QStringLiteral("recid"), QStringLiteral("stafflvcfgid"),
                                        QStringLiteral("staffid"), QStringLiteral("gridname")};
    QStringList columns;
    for (int col = 1; col < rows.fieldCount(); ++col) {
        const QString name = rows.field(col).name;
        if (!skipped.contains(name, Qt::CaseInsensitive))
            columns << name;
    }
    return columns;
}

// For operator 7, grid g1, a text a'b, a number 90 and a true boolean, the result is
// 7,'g1','a''b',90,1. On a refusal `values` stays untouched.
bool ColCfgValueList(const core::MemTable &rows, int row, int opid, const QString &gridName,
                     const QStringList &columns, QString *values, QString *badColumn)
{
    QString out = QString::number(opid) + QLatin1Char(',') + Quoted(gridName) + QLatin1Char(',');
    for (const QString &name : columns) {
        const int col = rows.fieldIndex(name);
        const core::FieldKind kind = rows.field(col).kind;
        const QVariant value = rows.value(row, col);
        if (kind == core::FieldKind::Boolean) {
            // An empty cell counts as 0. A value that is not a bool is compared as text, and only
            // "True" in whatever case gives 1.
            const bool on = value.isValid() && !value.isNull() &&
                            (value.typeId() == QMetaType::Bool
                                 ? value.toBool()
                                 : value.toString().compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0);
            out += on ? QStringLiteral("1") : QStringLiteral("0");
        } else if (core::IsTextKind(kind) || IsDateKind(kind)) {
            // An empty text or date is sent as '' so that its position in the list is kept.
            out += Quoted(rows.isNull(row, col) ? QString() : rows.text(row, col));
        } else {
            // Trimmed before the test, so a cell holding only spaces is refused like an empty one.
            const QString text = rows.isNull(row, col) ? QString() : rows.text(row, col).trimmed();
            if (text.isEmpty()) {
                if (badColumn)
                    *badColumn = name;
                return false;
            }
            out += text;
        }
        out += QLatin1Char(',');
    }
    // Drops the last comma. The prefix ends in one too, so this also holds when there are no
    // columns: 7,'g1', becomes 7,'g1'.
    out.chop(1);
    *values = out;
    return true;
}

// One field list serves all rows, followed by insertdata0, insertdata1 and so on, one per row.
// After false the body is only partly filled and must not be sent.
bool ColCfgBody(const core::MemTable &rows, int opid, const QString &gridName, core::JsonBody *body, QString *error)
{
    const QStringList columns = ColCfgColumns(rows);
    *body = core::RequestHead();
    body->addString(QStringLiteral("gridname"), gridName);
    body->addNumber(QStringLiteral("rowcnt"), rows.rowCount());
    // staffid and gridname lead here just as opid and the grid name lead each value list; change
    // the two together.
    body->addString(QStringLiteral("fldname"), QStringLiteral("staffid,gridname,") + columns.join(QLatin1Char(',')));
    for (int row = 0; row < rows.rowCount(); ++row) {
        QString values;
        QString bad;
        if (!ColCfgValueList(rows, row, opid, gridName, columns, &values, &bad)) {
            // Rows count from 0 in the table but from 1 in the message, so row 0 is reported as 1.
            // The column's name is not passed on.
            if (error)
                *error = core::TransText(QStringLiteral("第%1行的数值不能为空，请输入后再保存！")).arg(row + 1);
            return false;
        }
        // The value list travels as a single string in a one-element array, not as one element per
        // value.
        body->addStringArray(QStringLiteral("insertdata") + QString::number(row), {values});
    }
    return true;
}

// Each target gets its own numbered entry: for "8" and "9", rowcnt is 2, insertdata0 holds "8" and
// insertdata1 holds "9".
core::JsonBody ColCopyBody(const QString &gridName, int sourceOperatorId, const QStringList &targetStaffIds)
{
    core::JsonBody body = core::RequestHead();
    body.addString(QStringLiteral("gridname"), gridName);
    body.addNumber(QStringLiteral("souid"), sourceOperatorId);
    body.addNumber(QStringLiteral("rowcnt"), targetStaffIds.size());
    for (int i = 0; i < targetStaffIds.size(); ++i)
        body.addStringArray(QStringLiteral("insertdata") + QString::number(i), {targetStaffIds.at(i)});
    return body;
}

// A refused row returns its message before the server is contacted, so nothing is stored from the
// other rows either.
QString PostColCfg(core::HttpClient &client, const core::MemTable &rows, const QString &gridName)
{
    core::JsonBody body;
    QString error;
    if (!ColCfgBody(rows, core::Session().opid, gridName, &body, &error))
        return error;
    const core::ServerReply reply = core::PostServerRequest(client, QStringLiteral("XT_ColCfg"), body);
    if (!reply.Ok)
        return core::TransText(QStringLiteral("保存失败！"));
    // A reply without msg counts as a failure, unlike one whose msg is present but empty.
    return core::TransText(reply.Result.text("msg").value_or(QStringLiteral("保存失败！")));
}

QString PostColCopy(core::HttpClient &client, const QString &gridName, int sourceOperatorId,
                    const QStringList &targetStaffIds)
{
    const core::ServerReply reply = core::PostServerRequest(client, QStringLiteral("XT_ColCopy"),
                                                            ColCopyBody(gridName, sourceOperatorId, targetStaffIds));
    if (!reply.Ok)
        return core::TransText(QStringLiteral("复制失败！"));
    return reply.Result.text("msg").value_or(core::TransText(QStringLiteral("复制失败！")));
}

// Both parts are needed: without the grid name, a restore would delete the operator's settings for
// other grids too.
QString ColCfgRestoreCondition(int opid, const QString &gridName)
{
    return QStringLiteral(" staffid=") + QString::number(opid) + QStringLiteral(" and gridname='") +
           core::EscapeSqlText(gridName) + QStringLiteral("'");
}

} // namespace shell
