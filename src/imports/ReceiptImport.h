#pragma once

#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "imports/ImportMapping.h"
#include "imports/ReceiptRowSink.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <functional>

namespace imports {

// What the receipt import takes from the session, read once when it starts.
struct ReceiptImportSettings
{
    QString operatorName;
    bool lower2upper = false; // customer names in capitals (a to z only)
    bool amtminus = false;    // a negative receipt total is allowed
    int amountDecimals = 2;   // point_amt
    QString currencySign;     // amtunit
    std::function<QDateTime()> clock; // now; the local clock when empty

    static ReceiptImportSettings FromSession();
};

// Turns the worksheet rows of a receipt import into new receipts: consecutive
// rows form one receipt, its first row saying how many rows it spans. Kind 3
// reads one product line per row, kind 4 up to eight item columns per row,
// each a line named after its column heading. Products and the customer are
// found on the server or created there; each complete receipt is saved with
// one AA_EditBill and reported under the sheet row it starts on.
//
// A receipt fails (and nothing more is sent for it) on the first bad value:
// a row count, date, quantity, price or item amount that is no number or
// date, a product or customer that could neither be found nor created. Every
// request is synchronous: the import runs on the engine's worker thread and
// is used by one thread only.
class ReceiptImport final : public ReceiptRowSink
{
public:
    ReceiptImport(int kind, const Mapping &mapping);
    ReceiptImport(int kind, const Mapping &mapping, const ReceiptImportSettings &settings);

    void addRow(const QStringList &cells, int rowNumber, const Report &report) override;
    void finish(RunEnd end, const Report &report) override;

private:
    struct RowValues
    {
        QString code, name, model, material, origin, unit, brand, colour, description, barcode, shelfLife;
        std::array<QString, 6> custom;
        double qty = 1;
        double price = 0;
        std::array<QString, 8> itemNames;
        std::array<double, 8> itemAmounts{};
    };
    struct Customer
    {
        QString name, linkman, phone, address;
    };

    void openReceipt(const QStringList &cells, int rowNumber);
    void readHeaderField(const QString &caption, const QString &cell, int rowNumber);
    void readLineField(const QString &caption, const FieldMapping &row, const QString &cell, int rowNumber,
                       RowValues &values);
    void addLines(const RowValues &values, int rowNumber);
    void addLine(RowValues values, int rowNumber);
    bool loadLineColumns();
    void completeReceipt(const Report &report);
    qint64 resolveCustomer();
    QByteArray receiptBody(qint64 companyId, double totalQty, double totalAmt);
    void fail(const QString &message);
    QDate today() const;
    QDateTime now() const;

    int m_kind;
    Mapping m_mapping;
    ReceiptImportSettings m_settings;
    core::HttpClient m_client;      // lookups, creations and the receipt save
    core::HttpClient m_linesClient; // the empty lines table (long response time-out)
    core::MemTable m_lookup;
    core::MemTable m_created;
    core::MemTable m_lines;
    QList<core::FieldDef> m_lineColumns; // ss_saledetail, read once per run

    // The open receipt.
    int m_remainingRows = 0;
    bool m_open = false;
    bool m_firstRow = false;
    int m_declaredRows = 0;
    int m_rowsRead = 0;
    int m_receiptKind = 0;
    int m_firstSheetRow = 0; // the sheet row the open receipt starts on
    QString m_message;
    QString m_headerColumns;
    QString m_headerValues;
    QString m_billId;
    Customer m_customer;
};

// Makes the receipt import the sink of every receipt run (start-up).
void RegisterReceiptImport();

// The SQL condition that finds one product of a line: by its code when it has
// one, else by its name; empty when both are empty.
QString ProductLookupCondition(const QString &code, const QString &name);

} // namespace imports
