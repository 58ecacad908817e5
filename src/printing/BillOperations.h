#pragma once

// The rules of the bill query that are no widget: its five bill operations
// (command, right, question, request flags, refusal) and the look of its list
// cells.

#include <QColor>
#include <QString>
#include <QVariant>

namespace coreui
{
class ConfiguredGrid;
}

namespace printing
{

enum class BillOperationKind { Audit, UnAudit, Void, UnVoid, Delete };

struct BillOperation {
    QString caption;  // the command ("审核")
    QString right;    // its right code
    QString question; // asked once, Yes/No, title "询问"
    int proflag = 0;  // AA_YesNoDelBill's proflag
    int billflag = 0; // and billflag (-100 for void and un-void)
};
const BillOperation &BillOperationOf(BillOperationKind kind);

// "操作被阻止！…收据查询中添加【<action>】权限！"
QString BillQueryRefusal(const QString &action);
// The export of the list is refused under the statistics' module name.
QString BillQueryExportRefusal();

// The bill query's rights of its other commands.
inline constexpr char16_t kBillExportRight[] = u"0101510";
inline constexpr char16_t kBillPrintRight[] = u"0101511";

// The look of a cell of the bill list, by the cell's field, its value as text
// and the row's bill state, for Qt::ForegroundRole, Qt::BackgroundRole or
// Qt::FontRole; invalid where the cell keeps its usual look. In this order:
// totalqty not "0" in the quantity colour, bold; totalamt not "0" white bold
// on the amount colour; billstate "0" (awaiting audit) in pink-red, bold;
// totalqty and totalamt "0" grey; every cell of a void row (billstate 2) on
// the button-face colour.
QVariant BillCellLook(const QString &field, const QString &text, const QString &rowState, int role,
                      const QColor &buttonFace);

// The colour of a bill awaiting its audit: the Windows colour value 0x9A35FF
// (blue 9A, green 35, red FF).
QColor AwaitingAuditColour();

// The bill-source and bill-state columns (coreui::SetBillImageComboItems) and
// the print-state column (0 "待打印") of a receipt grid show their images,
// when they are image-combo columns.
void SetBillStateItems(coreui::ConfiguredGrid *grid);

} // namespace printing
