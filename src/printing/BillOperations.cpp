/*
 * Supplies the bill query with its fixed rules: the command table, the refusal texts and the look
 * of list cells. BillCellLook is a pure function of its arguments and the session's colours: it
 * works out lettering, background and weight together, then returns the one the role asks for, so
 * a view calls it once per role. SetBillStateItems is the only function here that changes
 * anything, namely the column model of the grid it is given.
 */
#include "printing/BillOperations.h"

#include "core/ClientSession.h"
#include "core/Rights.h"
#include "coreui/ClientData.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/GridHelpers.h"
#include "coreui/ConfiguredGridModel.h"

#include <QFont>

namespace printing
{

const BillOperation &BillOperationOf(BillOperationKind kind)
{
    // The rows are found by position, so they must stay in the order of BillOperationKind: Void is
    // 2 and picks the third row, with flags 2 and -100. The table is static because callers get a
    // reference into it.
    static const BillOperation operations[] = {
        {QStringLiteral("审核"), QStringLiteral("0101506"), QStringLiteral("是否确定审核单据？"), 0, 0},
        {QStringLiteral("反审核"), QStringLiteral("0101507"), QStringLiteral("是否确定反审核单据？"), 1, 0},
        {QStringLiteral("作废"), QStringLiteral("0101508"), QStringLiteral("是否确定作废单据？"), 2, -100},
        {QStringLiteral("反作废"), QStringLiteral("0101509"), QStringLiteral("是否确定反作废单据？"), 3, -100},
        {QStringLiteral("删除"), QStringLiteral("0101505"), QStringLiteral("是否确定删除？"), 4, 0},
    };
    return operations[int(kind)];
}

QString BillQueryRefusal(const QString &action)
{
    return core::MissingRightMessage(QString::fromUtf16(core::kStaffMenuPath), QStringLiteral("收据查询"), action);
}

QString BillQueryExportRefusal()
{
    return core::MissingRightMessage(QString::fromUtf16(core::kStaffMenuPath), QStringLiteral("收据查询统计"),
                                     QStringLiteral("导出"));
}

QColor AwaitingAuditColour()
{
    return coreui::ConfiguredGridModel::ColourFromValue(0x9A35FF);
}

QVariant BillCellLook(const QString &field, const QString &text, const QString &rowState, int role,
                      const QColor &buttonFace)
{
    const QString f = field.toLower();
    // The test is on the text, not on a number: an empty cell or "0.00" counts as not zero and
    // gets the coloured, bold look.
    const bool zero = text == QLatin1String("0");
    const auto &s = core::Session();
    QVariant foreground, background;
    bool bold = false;
    if (f == QLatin1String("totalqty") && !zero) {
        foreground = coreui::ConfiguredGridModel::ColourFromValue(s.QtyColor);
        bold = true;
    } else if (f == QLatin1String("totalamt") && !zero) {
        foreground = QColor(Qt::white);
        background = coreui::ConfiguredGridModel::ColourFromValue(s.AmtColor);
        bold = true;
    } else if (f == QLatin1String("billstate") && zero) {
        foreground = AwaitingAuditColour();
        bold = true;
    } else if ((f == QLatin1String("totalqty") || f == QLatin1String("totalamt")) && zero) {
        foreground = QColor(0x80, 0x80, 0x80);
    }
    // The void row comes after the field rules and overrides their background only. For totalamt
    // "120" the chain gives white on the amount colour; here the background becomes the button
    // face and the lettering the amount colour, while bold stays.
    if (rowState == QLatin1String("2")) {
        background = buttonFace;
        // The amount's white lettering would vanish on the grey of a void row:
        // it keeps its colour as the lettering instead.
        if (f == QLatin1String("totalamt") && !zero)
            foreground = coreui::ConfiguredGridModel::ColourFromValue(s.AmtColor);
    }
    switch (role) {
    case Qt::ForegroundRole:
        return foreground;
    case Qt::BackgroundRole:
        return background;
    case Qt::FontRole:
        if (!bold)
            return {};
        {
            QFont font;
            font.setBold(true);
            return font;
        }
    default:
        return {};
    }
}

namespace
{
QList<QIcon> imagesOf(coreui::ClientData::ImageList list)
{
    auto *data = coreui::ClientData::instance();
    return data ? data->images(list) : QList<QIcon>();
}
} // namespace

void SetBillStateItems(coreui::ConfiguredGrid *grid)
{
    coreui::SetBillImageComboItems(grid);
    coreui::ConfiguredGridModel *model = grid->model();
    const int printed = model->columnOfField(QStringLiteral("printqty"));
    if (printed >= 0 &&
        coreui::EditorKind(model->columns()[printed].kind) == coreui::EditorKind::ImageComboBox) {
        // Without a data module the list is empty, and value(0) then gives a null icon instead of
        // reading past the end, so the item still shows its text.
        const QList<QIcon> icons = imagesOf(coreui::ClientData::ImageList::PrintStatus);
        model->setImageComboItems(printed, {{0, icons.value(0), QStringLiteral("待打印")}});
    }
}

} // namespace printing
