#pragma once

#include "bills/ReceiptSave.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace core
{
class HttpClient;
class MemTable;
} // namespace core

namespace bills
{

// One checked customer of a batch, as the list showed it when the batch began.
struct BatchCustomer
{
    int number = 0; // its row number in the list, from 1
    qint64 companyId = 0;
    QString name;
    QString linkman;
    QString phone;
    QString address;
};

// What every receipt of a batch shares, taken on the UI thread before the
// batch starts: the header without customer or number, the operator, the
// audit flag and the totals of the shared lines.
struct BatchReceipt
{
    ReceiptHeader header;
    QString operatorName;
    QString currencySign;
    int passFlag = 0;
    double totalQty = 0;
    double totalAmt = 0;
};

// The customer rows (companyid, name, linkman, phone, adr) of these table rows.
QList<BatchCustomer> BatchCustomersOf(const core::MemTable &customers, const QList<int> &tableRows,
                                      const QList<int> &numbers);

// A copy of the shown lines, every row an inserted one, for a worker to send
// again and again (the view's table stays the UI thread's).
void SnapshotLines(const core::MemTable &lines, core::MemTable &snapshot);

// The AA_EditBill body of one customer's receipt: a new receipt with lines,
// numbered by the server, the customer's own id, name and contacts, every
// line an insert. The snapshot's change log is left as it is, so the next
// customer's receipt carries the same lines.
PreparedReceiptSave PrepareBatchReceipt(const BatchReceipt &batch, const BatchCustomer &customer,
                                        core::MemTable &lines);

// Sends one customer's receipt; "" saved, else the reason to list.
QString SaveBatchReceipt(core::HttpClient &client, const BatchReceipt &batch, const BatchCustomer &customer,
                         core::MemTable &lines);

// "正在保存第【i/n】份收据，请稍候......"
QString BatchProgressText(int done, int total);

// How a batch ended and what the operator is told.
struct BatchTally
{
    int total = 0;   // customers checked when the batch began
    int reached = 0; // customers whose request was made
    int saved = 0;
    QStringList notReached; // names of the customers never sent
    bool failures = false;  // the failed-records notice lists refusals
};
struct BatchReport
{
    QString message;   // the box to show ("" none: the notice says it)
    bool disableSave = false;
};
// Every customer saved: "保存成功！请在收据查询中查看！" and the save button off
// until a new batch. Refusals: the notice alone. A batch that ended before
// every customer was reached: "已保存 x/n" and the customers not reached,
// never the success text.
BatchReport ReportBatch(const BatchTally &tally);

} // namespace bills
