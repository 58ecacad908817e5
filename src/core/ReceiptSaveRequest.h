#pragma once

#include <QByteArray>
#include <QString>

namespace core
{

class HttpClient;

// What a receipt save (AA_EditBill) came back with: result "" saved, any
// other text the reason to show.
struct ReceiptSaveOutcome
{
    QString result;
    int newSaleId = 0; // a new receipt's saleid
};

// The text shown when the request went out but no answer came: the receipt
// may well have been saved.
QString SaveResultUnknownText();

// Posts a ready AA_EditBill body (any thread; the body is all it reads). A
// failed exchange or a reply that is not the envelope gives failureText, an
// exchange cut off after the request went out SaveResultUnknownText(); a new
// receipt's saleid is read from the reply's tbid when newReceipt is set.
ReceiptSaveOutcome PostReceiptSave(HttpClient &client, const QByteArray &body, const QString &failureText,
                                   bool newReceipt);

} // namespace core
