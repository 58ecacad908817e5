/*
 * Turns a printcfg template and a bill id into laid-out pages. A BillReport is used in a fixed
 * order: loadTemplate, then for each bill fetch, fillTitle and prepare, since fetch takes its
 * flags and data-set count from the loaded template and prepare lays out what the tables and title
 * hold at that moment. The free functions do the single steps: request body, one data set, title
 * text and print count.
 */
#include "printing/BillPrinting.h"

#include "printing/TemplateFiles.h"

#include "core/ClientSession.h"
#include "core/ServerRequest.h"

#include <QFile>
#include <algorithm>

namespace printing {

int PrintDataSetCount(int qty)
{
    // The result indexes the five tables of BillReport, so the upper limit must not exceed their
    // number. A qty of 0 gives 1, and 9 gives 5.
    return std::clamp(qty, 1, int(report::Report::DataSetCount));
}

core::JsonBody PrintDataRequestBody(int family, int kind, int index, qint64 billId, const QString &condition)
{
    core::JsonBody body = core::RequestHead();
    // The wire names are shifted by one against the template's: flag1 = 2 and flag2 = 7 with data
    // set 0 go out as flag 2, flag1 7, flag2 0.
    body.addNumber(QStringLiteral("flag"), family)
        .addNumber(QStringLiteral("flag1"), kind)
        .addNumber(QStringLiteral("flag2"), index)
        .addNumber(QStringLiteral("tbid"), billId)
        .addString(QStringLiteral("condition"), condition);
    return body;
}

bool FetchPrintData(core::MemTable &target, core::HttpClient &client, int family, int kind, int index,
                    qint64 billId, const QString &condition, QString *error)
{
    target.close();
    const core::ServerReply reply = core::PostServerRequest(
        client, QStringLiteral("PR_Print"), PrintDataRequestBody(family, kind, index, billId, condition));
    auto fail = [&](const QString &why) {
        target.close();
        if (error)
            *error = why;
        return false;
    };
    if (!reply.Ok)
        return fail(QStringLiteral("没有取到打印数据（%1）").arg(reply.Error));
    const QString msg = reply.Result.text("msg").value_or(QString());
    // A reply that arrived well can still carry a refusal: any text in msg counts as failure, and
    // its data is not loaded.
    if (!msg.isEmpty())
        return fail(msg);
    QString loadError;
    if (!core::LoadTableFromReplyKey(target, reply.Result, "datacontent", &loadError))
        return fail(loadError.isEmpty() ? QStringLiteral("服务器没有返回打印数据") : loadError);
    return true;
}

QString BillTitle(const QString &mydefineName)
{
    const auto &s = core::Session();
    return (s.useaccountname ? s.AccountSetName : s.reg_name) + mydefineName;
}

bool RaisePrintCount(core::MemTable &list, const QString &keyColumn, qint64 billId)
{
    const int countCol = list.fieldIndex(u"printqty");
    const int keyCol = list.fieldIndex(keyColumn);
    if (countCol < 0 || keyCol < 0)
        return false;
    for (int row = 0; row < list.rowCount(); ++row) {
        if (list.integer(row, keyCol) != billId)
            continue;
        // Only the first row with the key is raised, say from 2 to 3, and it stays the list's
        // current row afterwards. A refused value is cancelled so the row is not left in edit
        // mode.
        if (!list.setCurrentRow(row) || !list.edit())
            return false;
        if (!list.setValue(countCol, list.integer(row, countCol) + 1)) {
            list.cancel();
            return false;
        }
        return list.post();
    }
    return false;
}

BillReport::BillReport()
{
    // The pointers lead into this object's own m_own, which is why a BillReport must not be
    // copied.
    for (int i = 0; i < 5; ++i)
        m_tables[i] = &m_own[i];
    bindTables();
}

BillReport::BillReport(const std::array<core::MemTable *, 5> &tables) : m_tables(tables)
{
    bindTables();
}

void BillReport::bindTables()
{
    for (int i = 0; i < 5; ++i) {
        m_sets[i].setTable(m_tables[i]);
        m_report.setDataSet(i, &m_sets[i]);
    }
}

bool BillReport::loadTemplate(int recId, QString *error)
{
    QString why;
    const std::optional<PrintTemplate> t = PrintTemplateStore::byId(recId, &why);
    if (!t) {
        if (error)
            *error = why.isEmpty() ? QStringLiteral("打印样式不存在！") : why;
        return false;
    }
    return loadTemplate(*t, error);
}

bool BillReport::loadTemplate(const PrintTemplate &t, QString *error)
{
    const QString path = TemplateFilePath(t.printFile);
    if (t.printFile.isEmpty() || !QFile::exists(path)) {
        if (error)
            *error = QStringLiteral("报表文件不存在或丢失！");
        return false;
    }
    if (!m_report.loadFromFile(path, error))
        return false;
    // The template is stored only after its file has loaded, so a failed load leaves the previous
    // m_template in place.
    m_template = t;
    return true;
}

void BillReport::closeTables()
{
    for (core::MemTable *t : m_tables)
        t->close();
}

bool BillReport::fetch(core::HttpClient &client, qint64 billId, const QString &condition, QString *error)
{
    // All five tables are closed, not just those about to be filled. With a qty of 2, tables 3 to
    // 5 stay closed and cannot show rows of an earlier bill.
    closeTables();
    const int count = PrintDataSetCount(m_template.qty);
    for (int index = 0; index < count; ++index) {
        // Counted before the call, so a failed request is included. The count runs on over the
        // bills of a merged job: three bills with two sets each make 6.
        ++m_requests;
        if (!FetchPrintData(*m_tables[index], client, m_template.flag1, m_template.flag2, index, billId, condition,
                            error)) {
            closeTables();
            return false;
        }
    }
    return true;
}

void BillReport::fillTitle()
{
    if (m_report.findObject(QStringLiteral("Title")))
        m_report.setObjectText(QStringLiteral("Title"), BillTitle(m_template.mydefineName));
}

bool BillReport::prepare(bool append, QString *error)
{
    return m_report.prepare(append, error);
}

} // namespace printing
