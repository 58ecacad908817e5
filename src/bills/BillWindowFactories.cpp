/*
 * Hooks the receipt windows, the edit dialog and the product picker into the factory registry, so
 * other modules can open them by name without knowing their classes. Child windows are returned to
 * the caller, while the two dialogs run modally inside their factory and are gone when it returns.
 */
#include "bills/BillWindowFactories.h"

#include "bills/BatchReceiptWindow.h"
#include "bills/EditReceiptDialog.h"
#include "bills/GoodsPicker.h"
#include "bills/NewReceiptWindow.h"
#include "core/ClientSession.h"
#include "core/MemTable.h"
#include "coreui/FactoryRegistry.h"
#include "shell/ShellFactoryNames.h"

namespace bills
{

void RegisterBillWindows()
{
    using coreui::FactoryRegistry;
    FactoryRegistry::add(QString::fromLatin1(shell::factory::NewBill), [](const QVariantMap &, QWidget *) {
        // Only a kind whose frame is built gets a window.
        if (!HasReceiptFrame(core::Session().NewBillKind))
            return QVariant();
        // Created without a parent and handed out as a plain QWidget pointer; placing the window
        // is up to the caller.
        return QVariant::fromValue<QWidget *>(new NewReceiptWindow(nullptr));
    });
    FactoryRegistry::add(QString::fromLatin1(shell::factory::BatchBill), [](const QVariantMap &, QWidget *) {
        return QVariant::fromValue<QWidget *>(new BatchReceiptWindow(nullptr));
    });
    FactoryRegistry::add(QString::fromLatin1(shell::factory::NewBillCopy), [](const QVariantMap &, QWidget *parent) {
        // Here the parent argument is the window to act on; with any other widget, or none,
        // nothing is copied.
        if (auto *window = qobject_cast<NewReceiptWindow *>(parent))
            window->copyBill();
        return QVariant();
    });
    FactoryRegistry::add(QString::fromLatin1(coreui::factory::EditBill), [](const QVariantMap &args, QWidget *parent) {
        // Absent arguments are read as 0.
        EditReceiptDialog dialog(args.value(QStringLiteral("saleId")).toInt(),
                                 args.value(QStringLiteral("billType")).toInt(), parent);
        dialog.exec();
        return QVariant(dialog.billSaved());
    });
    // The product template editor's "批量选择收费项目": products as template lines.
    FactoryRegistry::add(QString::fromLatin1(coreui::factory::GoodsPicker), [](const QVariantMap &args, QWidget *parent) {
        // The table travels as a bare pointer, so it must have been stored as void * and must stay
        // alive until the picker closes.
        auto *lines = static_cast<core::MemTable *>(args.value(QStringLiteral("lines")).value<void *>());
        if (!lines || !lines->isOpen())
            return QVariant();
        GoodsPicker picker(parent);
        picker.setCallerGrid(qobject_cast<QAbstractItemView *>(args.value(QStringLiteral("grid")).value<QObject *>()));
        picker.setCallerLines(lines);
        picker.exec();
        return QVariant();
    });
}

} // namespace bills
