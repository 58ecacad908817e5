/*
 * Builds one save request per checked customer from a single shared receipt, sends it, and turns
 * the final tally into what the operator is told. The caller first takes the customers and a copy
 * of the lines, then sends that same copy once for each customer, and reports when the run has
 * ended. No state is kept between calls: the batch, the line snapshot and the tally all belong to
 * the caller.
 */
#include "bills/BatchReceiptSave.h"

#include "bills/ReceiptFrameBase.h"
#include "core/MemTable.h"

namespace bills
{

QList<BatchCustomer> BatchCustomersOf(const core::MemTable &customers, const QList<int> &tableRows,
                                      const QList<int> &numbers)
{
    QList<BatchCustomer> out;
    const int id = customers.fieldIndex(u"companyid");
    if (id < 0)
        return out;
    auto text = [&](int row, QStringView field) {
        const int col = customers.fieldIndex(field);
        return col < 0 || customers.isNull(row, col) ? QString() : customers.text(row, col);
    };
    // Both lists run parallel by index, so a skipped row does not shift the numbers after it: rows
    // 4, -1, 7 with numbers 1, 2, 3 give two customers, numbered 1 and 3.
    for (int i = 0; i < tableRows.size(); ++i) {
        const int row = tableRows.at(i);
        if (row < 0 || row >= customers.rowCount() || customers.isNull(row, id))
            continue;
        BatchCustomer c;
        c.number = i < numbers.size() ? numbers.at(i) : row + 1;
        c.companyId = customers.integer(row, id);
        c.name = text(row, u"name");
        c.linkman = text(row, u"linkman");
        c.phone = text(row, u"phone");
        c.address = text(row, u"adr");
        out.append(c);
    }
    return out;
}

void SnapshotLines(const core::MemTable &lines, core::MemTable &snapshot)
{
    snapshot.close();
    snapshot.setTableName(lines.tableName());
    snapshot.create(lines.fields());
    // No before-post rule here: the amounts stay as the lines show them.
    for (int row = 0; row < lines.rowCount(); ++row)
        CopyLineRow(snapshot, lines, row);
}

PreparedReceiptSave PrepareBatchReceipt(const BatchReceipt &batch, const BatchCustomer &customer,
                                        core::MemTable &lines)
{
    ReceiptSaveInput input;
    input.withLines = true;
    input.batchBill = true;
    input.passFlag = batch.passFlag;
    input.operatorName = batch.operatorName;
    input.currencySign = batch.currencySign;
    input.header = batch.header;
    input.header.billCode.clear(); // the server numbers every receipt of a batch
    input.header.companyId = int(customer.companyId);
    input.header.customerName = customer.name;
    input.header.linkman = customer.linkman;
    input.header.phone = customer.phone;
    input.header.address = customer.address;
    // The totals go out as the caller took them, so they must belong to the same lines as the
    // snapshot.
    input.totalQty = batch.totalQty;
    input.totalAmt = batch.totalAmt;
    return PrepareReceiptSave(input, lines);
}

QString SaveBatchReceipt(core::HttpClient &client, const BatchReceipt &batch, const BatchCustomer &customer,
                         core::MemTable &lines)
{
    return SendReceiptSave(client, PrepareBatchReceipt(batch, customer, lines)).result;
}

QString BatchProgressText(int done, int total)
{
    return QStringLiteral("正在保存第【") + QString::number(done) + QLatin1Char('/') + QString::number(total) +
           QStringLiteral("】份收据，请稍候......");
}

BatchReport ReportBatch(const BatchTally &tally)
{
    BatchReport report;
    // Tested first, so an early end is reported even when there were refusals too: total 5,
    // reached 3, saved 2 shows 2/5 and the names not reached.
    if (tally.reached < tally.total) {
        report.message = QStringLiteral("批量保存未完成！已保存 ") + QString::number(tally.saved) + QLatin1Char('/') +
                         QString::number(tally.total) + QStringLiteral("，以下客户未保存：\r\n") +
                         tally.notReached.join(QStringLiteral("、"));
        return report;
    }
    // Everyone was reached but not everyone was saved: the empty message and the untouched save
    // button let the operator send the rest again.
    if (tally.failures || tally.saved < tally.total)
        return report;
    report.message = QStringLiteral("保存成功！请在收据查询中查看！");
    report.disableSave = true;
    return report;
}

} // namespace bills
