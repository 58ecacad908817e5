/*
 * Reads and writes the print template rows of the local printcfg table and names the files that
 * belong to them. Reads join fixed column and condition text with bound values, and fromRow()
 * turns the result rows into PrintTemplate; insert() and update() go the other way through
 * valuesOf(). The optional error pointer is passed down to the database call. The code takes no
 * PrintJobLock itself; holding one is up to the caller.
 */
#include "printing/PrintTemplateStore.h"

#include "core/ClientSession.h"
#include "core/MemTable.h"
#include "coreui/LocalDatabase.h"

#include <QDir>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

namespace printing {

namespace {

const QString kColumns = QStringLiteral(
    "RecID,stylename,DefaultName,MydefineName,PrintFile,curno,flag1,flag2,qty,defaultstyle,remark,postop,"
    "postaccountid,postdatetime");

// where and order are pasted into the SQL as they are, so they must be fixed text; values belong
// in binds. out is emptied only after a successful read, so a failure leaves the caller's list
// untouched.
bool readRows(const QString &where, const QString &order, const QVariantList &binds, QList<PrintTemplate> *out,
              QString *error)
{
    core::MemTable table;
    QString sql = QStringLiteral("select ") + kColumns + QStringLiteral(" from printcfg where ") + where;
    if (!order.isEmpty())
        sql += QStringLiteral(" order by ") + order;
    if (!coreui::ReadLocalQuery(coreui::LocalDb::PrintCfg, sql, binds, table, error))
        return false;
    out->clear();
    for (int row = 0; row < table.rowCount(); ++row)
        out->append(PrintTemplateStore::fromRow(table, row));
    return true;
}

// Nothing is returned both for a failed read and for no match, so the result alone does not tell
// them apart.
std::optional<PrintTemplate> readOne(const QString &where, const QVariant &bind, QString *error)
{
    QList<PrintTemplate> rows;
    if (!readRows(where, QString(), {bind}, &rows, error) || rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// The order is a contract with the column lists of insert() and update(): 13 values without the
// RecID, which update() appends for its where clause.
QVariantList valuesOf(const PrintTemplate &t)
{
    // The text columns hold "" for nothing, never NULL.
    auto text = [](const QString &s) { return s.isNull() ? QString(QLatin1String("")) : s; };
    return {text(t.styleName), text(t.defaultName), text(t.mydefineName), text(t.printFile), t.curno, t.flag1,
            t.flag2,           t.qty,  t.defaultStyle ? -1 : 0,          text(t.remark),    text(t.postop),
            t.postAccountId,   text(t.postDateTime)};
}

} // namespace

QString PrintFolder()
{
    return core::Session().AppPath(QStringLiteral("Print"));
}

QString TemplateFilePath(const QString &printFile)
{
    return QDir(PrintFolder()).filePath(printFile);
}

QString SampleTemplatePath(int kind)
{
    if (kind == 0)
        return core::Session().AppPath(QStringLiteral("Print_bak/Sample_Receipt_Y.fr3"));
    if (kind == 1)
        return core::Session().AppPath(QStringLiteral("Print_bak/Sample_Receipt_N.fr3"));
    return {};
}

// Family 0, kind 1 and curno 4 give ss_receipt_n4.fr3. Another family or kind gives an empty name,
// which the caller has to expect.
QString NewTemplateFileName(int family, int kind, int curno)
{
    if (family != 0 || (kind != 0 && kind != 1))
        return {};
    return (kind == 0 ? QStringLiteral("ss_receipt_y") : QStringLiteral("ss_receipt_n")) + QString::number(curno) +
           QStringLiteral(".fr3");
}

QString KindName(int kind)
{
    return kind == 0 ? QStringLiteral("有明细收据") : QStringLiteral("无明细收据");
}

QStringList TemplateMenuCaptions(const QList<PrintTemplate> &templates)
{
    // Names are counted first, so a name used twice gets its kind added on both entries, while a
    // unique one stays bare. The captions keep the order and number of the templates, so an index
    // fits both lists.
    QHash<QString, int> uses;
    for (const PrintTemplate &t : templates)
        ++uses[t.styleName];
    QStringList captions;
    for (const PrintTemplate &t : templates)
        captions << (uses.value(t.styleName) > 1
                         ? t.styleName + QStringLiteral("（") + KindName(t.flag2) + QStringLiteral("）")
                         : t.styleName);
    return captions;
}

std::optional<PrintTemplate> PrintTemplateStore::byId(int recId, QString *error)
{
    return readOne(QStringLiteral("RecID=?"), recId, error);
}

// If several rows name the same file, the first one the database returns is taken.
std::optional<PrintTemplate> PrintTemplateStore::byFile(const QString &printFile, QString *error)
{
    return readOne(QStringLiteral("PrintFile=?"), printFile, error);
}

bool PrintTemplateStore::receiptTemplates(int kind, QList<PrintTemplate> *out, QString *error)
{
    // A negative kind means both. Since yes is stored as -1, defaults come first; flag2 sorts
    // after that, so a default of kind 1 still precedes a plain row of kind 0.
    if (kind < 0)
        return readRows(QStringLiteral("flag1=0"), QStringLiteral("defaultstyle,flag2,curno asc"), {}, out, error);
    return readRows(QStringLiteral("flag1=0 and flag2=?"), QStringLiteral("defaultstyle,flag2,curno asc"), {kind},
                    out, error);
}

bool PrintTemplateStore::listTemplates(int family, int kind, QList<PrintTemplate> *out, QString *error)
{
    return readRows(QStringLiteral("1=1 and flag1=? and flag2=?"), QStringLiteral("defaultstyle,curno asc"),
                    {family, kind}, out, error);
}

bool PrintTemplateStore::insert(PrintTemplate &t, QString *error)
{
    QSqlDatabase db = coreui::LocalConnection(coreui::LocalDb::PrintCfg, error);
    if (!db.isValid())
        return false;
    // The query is run here directly because lastInsertId() has to be asked of the very query that
    // inserted. The key goes into t, so the caller's row can be updated or removed afterwards.
    QSqlQuery query(db);
    query.prepare(QStringLiteral("insert into printcfg (stylename,DefaultName,MydefineName,PrintFile,curno,flag1,"
                                 "flag2,qty,defaultstyle,remark,postop,postaccountid,postdatetime) "
                                 "values (?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (const QVariant &v : valuesOf(t))
        query.addBindValue(v);
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    t.recId = query.lastInsertId().toInt();
    return true;
}

bool PrintTemplateStore::update(const PrintTemplate &t, QString *error)
{
    QVariantList binds = valuesOf(t);
    binds << t.recId;
    return coreui::ExecLocalStatement(
        coreui::LocalDb::PrintCfg,
        QStringLiteral("update printcfg set stylename=?,DefaultName=?,MydefineName=?,PrintFile=?,curno=?,flag1=?,"
                       "flag2=?,qty=?,defaultstyle=?,remark=?,postop=?,postaccountid=?,postdatetime=? where RecID=?"),
        binds, error);
}

// Removes the row alone; the template file is not touched here.
bool PrintTemplateStore::remove(int recId, QString *error)
{
    return coreui::ExecLocalStatement(coreui::LocalDb::PrintCfg, QStringLiteral("delete from printcfg where RecID=?"),
                                      {recId}, error);
}

// A failed read also returns false, so false alone does not prove that the name is free.
bool PrintTemplateStore::styleNameExists(const QString &styleName, int family, int kind, QString *error)
{
    core::MemTable table;
    if (!coreui::ReadLocalQuery(
            coreui::LocalDb::PrintCfg,
            QStringLiteral("select count(RecID) as iCnt from printcfg where stylename=? and flag1=? and flag2=?"),
            {styleName, family, kind}, table, error) ||
        table.rowCount() == 0)
        return false;
    return table.integer(0, 0) > 0;
}

// One above the highest curno of the family and kind: 7 gives 8, and gaps below it are not filled.
// A failed read gives 1.
int PrintTemplateStore::nextCurno(int family, int kind, QString *error)
{
    core::MemTable table;
    if (!coreui::ReadLocalQuery(coreui::LocalDb::PrintCfg,
                                QStringLiteral("select max(curno) as iMax from printcfg where flag1=? and flag2=?"),
                                {family, kind}, table, error) ||
        table.rowCount() == 0)
        return 1;
    return int(table.integer(0, 0)) + 1;
}

PrintTemplate PrintTemplateStore::fromRow(const core::MemTable &table, int row)
{
    // A missing column yields an empty text or the fallback instead of an error, so tables with
    // other column sets can be read.
    auto text = [&](const char16_t *name) {
        const int col = table.fieldIndex(QStringView(name));
        return col >= 0 ? table.text(row, col) : QString();
    };
    // A NULL counts like a missing column: qty becomes 2, the other numbers 0.
    auto integer = [&](const char16_t *name, qint64 fallback) {
        const int col = table.fieldIndex(QStringView(name));
        return col >= 0 && !table.isNull(row, col) ? table.integer(row, col) : fallback;
    };
    PrintTemplate t;
    t.recId = int(integer(u"RecID", 0));
    t.styleName = text(u"stylename");
    t.defaultName = text(u"DefaultName");
    t.mydefineName = text(u"MydefineName");
    t.printFile = text(u"PrintFile");
    t.curno = int(integer(u"curno", 0));
    t.flag1 = int(integer(u"flag1", 0));
    t.flag2 = int(integer(u"flag2", 0));
    t.qty = int(integer(u"qty", 2));
    // Yes is -1 in this table and true (1) in the server's rows: any non-zero value is set.
    t.defaultStyle = integer(u"defaultstyle", 0) != 0;
    t.remark = text(u"remark");
    t.postop = text(u"postop");
    t.postAccountId = integer(u"postaccountid", 0);
    const int dateCol = table.fieldIndex(u"postdatetime");
    if (dateCol >= 0) {
        // A typed date-time is written out in one fixed form; any other value is kept as the
        // table's text.
        const QVariant v = table.value(row, dateCol);
        t.postDateTime = v.typeId() == QMetaType::QDateTime
                             ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                             : table.text(row, dateCol);
    }
    return t;
}

} // namespace printing
