#pragma once

#include <QDate>
#include <QString>

namespace core
{
class MemTable;
}

namespace bills
{

// Receipt codes.
enum BillState { BillWaiting = 0, BillAudited = 1, BillVoided = 2 };
enum BillType { BillWithLines = 0, BillWithoutLines = 1 };

// The bill number box of a new receipt shows this until the operator types one.
inline constexpr auto kDefaultBillCodeText = u"系统默认单号";

// The header of a receipt as the entry frame holds it: every text as the
// control shows it (not trimmed), the customer's id 0 when none was picked.
struct ReceiptHeader
{
    QDate billDate;
    QString billCode;
    QString zdy1;
    QString zdy2;
    QString zdy3;
    QString zdyNo;
    int companyId = 0;
    QString customerName;
    QString linkman;
    QString phone;
    QString address;
    QString supervisor; // zg_name
    QString accountant; // kj_name
    QString payee;      // skr_name
    QString salesman;   // ywy_name
    QString department;
    QString paymentMethod; // skfs_name
    QString remark;        // m_remark
};

// A stored receipt's master row as the frame loaded it from v_ss_sale.
struct ReceiptRecord
{
    int saleId = 0;
    int billState = BillWaiting;
    int billType = BillWithLines;
    QString operatorName;
    ReceiptHeader header; // customerName: the name the frame shows
    QString storedCustomerName; // kh_name as stored
    double totalQty = 0;
    double totalAmt = 0;
    QString cnAmt;
};

// The current row of a v_ss_sale read. The customer shown is the customer's
// present name (by_companyname) and, for a customer typed without a pick, the
// stored kh_name. An empty table gives an empty record (saleId 0).
ReceiptRecord RecordFromMaster(const core::MemTable &master);

} // namespace bills
