#pragma once

#include "bills/ReceiptRecord.h"
#include "core/ReceiptSaveRequest.h"

#include <QByteArray>
#include <QString>

namespace core
{
class HttpClient;
class MemTable;
} // namespace core

namespace bills
{

// What one save of a receipt entry frame sends, taken from the frame on the
// UI thread after its checks.
struct ReceiptSaveInput
{
    bool existing = false; // the frame holds a stored receipt (EditBillFlag)
    bool withLines = true; // billflag "0", billtype 0; without lines "1"/1
    bool batchBill = false; // one bill of a batch: tbid goes as the text "0"
    int saleId = 0;        // tbid
    int passFlag = 0;      // 1: audit with this save
    QString operatorName;
    QString currencySign; // amtunit
    ReceiptHeader header; // from the controls
    ReceiptRecord loaded; // existing receipt: as it was loaded
    double totalQty = 0;  // with lines: the sum of the lines
    double totalAmt = 0;  // with lines: the sum; without: the typed total as a number
    QString cnAmt;        // without lines: the capitals box; with lines: derived from totalAmt
};

// The master part of the request.
struct MasterPieces
{
    QString columns; // masterfldname: the insert column list, "" for a stored receipt
    QString content; // masterfldcontent: the value list or the update text (may be empty)
    int updateFlag = 0; // 1 new, 2 with an update text, 0 without
};

// The insert lists of a new receipt. Every text is an SQL literal and every
// number its shortest text, so quotes and float noise never reach the SQL.
MasterPieces BuildInsertPieces(const ReceiptSaveInput &input);
// The update text of a stored receipt: one piece per header value that
// differs from what was loaded, totals compared by their 15-digit text.
MasterPieces BuildUpdatePieces(const ReceiptSaveInput &input);
MasterPieces BuildMasterPieces(const ReceiptSaveInput &input);

// The typed total of a receipt without lines as it is stored: the text read
// as an amount (thousands separators dropped, 0 when not a number), rounded
// to the amount decimals so the master total and its one line agree.
double TypedReceiptTotal(const QString &text);

// The one line of a receipt without lines at save: appended when the table
// is empty, else the current row, with quantity 1 and the total as price.
// Left alone when it already says so, so an unchanged receipt sends nothing.
void FormSingleLine(core::MemTable &lines, double total);

// The capitals of a total with lines.
QString CapitalsOf(double totalAmt);
// The bill number sent in billid: "" for a stored receipt, an empty box or
// the default text, else the typed number.
QString BillIdToSend(const ReceiptSaveInput &input);

// A save ready to be sent: the request body, or nothing to send.
struct PreparedReceiptSave
{
    bool nothingToSend = false; // "no": a stored receipt without any change or audit
    QByteArray body;
    QString failureText; // 保存失败！ or 审核失败！
    bool existing = false;
    int insertCount = 0;
    int editCount = 0;
    int deleteCount = 0;
};

// Builds the AA_EditBill body (the session's head, the master pieces, the
// change set of the lines). Runs on the thread that owns the lines; the
// lines' change log stays as it is, so a failed save sends the same changes
// again.
PreparedReceiptSave PrepareReceiptSave(const ReceiptSaveInput &input, core::MemTable &lines);

// What came back: result "" saved, any other text the reason to show.
using core::ReceiptSaveOutcome;

// Posts a prepared save (any thread; the body is all it reads).
ReceiptSaveOutcome SendReceiptSave(core::HttpClient &client, const PreparedReceiptSave &save);

} // namespace bills
