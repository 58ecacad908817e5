#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

class QWidget;

namespace coreui {

// Where a shared piece of the client must open a window of a higher area (the
// pick lists' add buttons, the picture helper, the print-image export, the
// ribbon commands), it asks this registry instead of including that area. The
// higher area registers its factories at start-up; a command whose factory is
// missing stays disabled.
//
// A factory gets named arguments and the parent window and returns a result
// (for example the saved flag or the new record id), or an invalid QVariant.
class FactoryRegistry : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<QVariant(const QVariantMap &args, QWidget *parent)>;

    static FactoryRegistry &instance();

    static void add(const QString &name, Factory factory);
    static void remove(const QString &name);
    static bool has(const QString &name);
    // Runs the factory; an invalid QVariant when none is registered.
    static QVariant invoke(const QString &name, const QVariantMap &args = {}, QWidget *parent = nullptr);

Q_SIGNALS:
    // A factory was added or removed: buttons bound to it update their state.
    void changed(const QString &name);

private:
    FactoryRegistry() = default;
    QHash<QString, Factory> m_factories;
};

// The names the areas register under.
namespace factory {
inline constexpr auto CustomerEditor = "masterdata.customerEditor";    // add button of the customer pick list
inline constexpr auto ProductEditor = "masterdata.productEditor";      // add button of the product pick list
// The product editor on an existing product (args recordId: its goodsid);
// returns the saved rows as the add button's factory does (empty: not saved).
inline constexpr auto ProductModifier = "masterdata.productModifier";
// The modal goods picker "批量选择产品" handing the checked products to a
// caller's line table as new lines (args lines: the core::MemTable * as
// void *, grid: the QAbstractItemView held still while it works); returns
// nothing.
inline constexpr auto GoodsPicker = "bills.goodsPicker";
inline constexpr auto DictionaryEditor = "masterdata.dictionaryEditor"; // add button of the one-column list
inline constexpr auto StaffEditor = "staff.staffEditor";               // add button of the staff pick list
inline constexpr auto DepartmentEditor = "staff.departmentEditor";     // add button of the department list
inline constexpr auto AttachmentList = "attachments.list";             // picture helper
inline constexpr auto BillPrint = "printing.billPrint";                // print one bill / print images
inline constexpr auto PrintTemplateSync = "printing.templateSync";     // start page: templates to update
inline constexpr auto AnnouncementReader = "staff.announcementReader"; // start page: read an announcement
inline constexpr auto GridColumnSettings = "shell.gridColumnSettings"; // grid helpers: column settings
inline constexpr auto OperationLog = "shell.operationLog";             // ShowOperationLog
// Modal "修改单据" of one stored receipt; args saleId, billType (int); returns
// 1 when the receipt was saved, else 0.
inline constexpr auto EditBill = "bills.editBill";
// Action of the main window: a new receipt of the kind (args billKind, int 0
// with product lines, 1 without) filled from the session's CopyMasterId and
// CopyDetailId (OpenNewBillAndCopy).
inline constexpr auto OpenNewBillAndCopy = "shell.openNewBillAndCopy";
// Modal "导出打印图片": sets the session's ExportConfirmed, ExportStyleRecId,
// ExportFormatIndex and ExportFolder.
inline constexpr auto PrintImageExport = "printing.printImageExport";
} // namespace factory

} // namespace coreui
