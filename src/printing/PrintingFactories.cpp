/*
 * Makes the printing area reachable through the factory registry, where a caller knows only a name
 * and a map of arguments. The bill printing entry reads an action from that map, unpacks the
 * arguments and passes them to the one BillPrintService. Exporting takes two calls: a prepare
 * action names the bills and the style, then "export" brings just the file name and format, with
 * bill ids that serve only for counting. The other entries open dialogs, create the bill query
 * window or synchronise the templates.
 */
#include "printing/PrintingFactories.h"

#include "printing/BillPrintService.h"
#include "printing/PrintImageExportDialog.h"
#include "printing/BillQueryWindow.h"
#include "printing/PrintTemplateListDialog.h"
#include "printing/TemplateSync.h"

#include "core/DataSetPayload.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "coreui/ClientData.h"
#include "coreui/FactoryRegistry.h"
#include "shell/ShellFactoryNames.h"

#include <QWidget>

namespace printing {

namespace {

// Keeps the order and any duplicates. A missing argument gives an empty list, and an entry that is
// not a number becomes 0.
QList<qint64> BillIds(const QVariant &value)
{
    QList<qint64> ids;
    for (const QVariant &v : value.toList())
        ids.append(v.toLongLong());
    return ids;
}

// The table crosses the QVariant as a plain void pointer, so the caller must have stored a
// core::MemTable in it; the cast cannot check that. A missing argument gives null.
core::MemTable *ListTable(const QVariantMap &args)
{
    return static_cast<core::MemTable *>(args.value(QStringLiteral("listTable")).value<void *>());
}

// Without an action the call prints. For the two print actions the returned true tells only that
// the request was passed on; an unknown action returns an invalid QVariant, which reads as false.
QVariant BillPrint(const QVariantMap &args, QWidget *parent)
{
    BillPrintService &service = BillPrintService::instance();
    const QString action = args.value(QStringLiteral("action"), QStringLiteral("print")).toString();
    const int styleRecId = args.value(QStringLiteral("styleRecId")).toInt();
    const QString keyColumn = args.value(QStringLiteral("keyColumn")).toString();
    if (action == QLatin1String("print")) {
        BillPrintRequest request;
        request.design = args.value(QStringLiteral("design")).toBool();
        request.billId = args.value(QStringLiteral("billId")).toLongLong();
        request.condition = args.value(QStringLiteral("condition")).toString();
        request.styleRecId = styleRecId;
        request.alwaysPreview = args.value(QStringLiteral("alwaysPreview")).toBool();
        request.keyColumn = keyColumn;
        request.countPrint = args.value(QStringLiteral("countFlag")).toInt() == 1;
        request.listTable = ListTable(args);
        request.listOwner = args.value(QStringLiteral("listOwner")).value<QObject *>();
        service.printBill(request, parent);
        return true;
    }
    if (action == QLatin1String("printSelected")) {
        service.printSelectedBills(BillIds(args.value(QStringLiteral("billIds"))), styleRecId, ListTable(args),
                                   args.value(QStringLiteral("listOwner")).value<QObject *>(), keyColumn, parent);
        return true;
    }
    if (action == QLatin1String("prepare"))
        return service.prepareExport(args.value(QStringLiteral("billId")).toLongLong(), styleRecId, nullptr);
    if (action == QLatin1String("prepareSelected"))
        return service.prepareExportSelected(BillIds(args.value(QStringLiteral("billIds"))), styleRecId, nullptr);
    if (action == QLatin1String("export")) {
        const bool written = service.writeExport(args.value(QStringLiteral("fileName")).toString(),
                                                 args.value(QStringLiteral("formatIndex")).toInt(), nullptr);
        // An exported bill counts as printed.
        auto *data = coreui::ClientData::instance();
        // Counting waits for a successful write and needs the session's source table. An id listed
        // twice is raised twice.
        if (written && data && data->ExportSourceTable)
            for (qint64 id : BillIds(args.value(QStringLiteral("billIds"))))
                RaisePrintCount(*data->ExportSourceTable, data->ExportKeyColumn, id);
        return written;
    }
    return {};
}

QVariant TemplateSync(const QVariantMap &args, QWidget *)
{
    core::MemTable rows;
    QString error;
    const QByteArray payload = args.value(QStringLiteral("rows")).toByteArray();
    // No payload is not an error: rows stays empty and the synchronisation still runs. A payload
    // that fails to load ends here with a text, before any client is created.
    if (!payload.isEmpty() && !core::LoadDataSetPayload(payload, rows, &error))
        return QString(QStringLiteral("同步失败！详细信息：") + error);
    core::HttpClient client;
    return SyncPrintCfg(rows, client);
}

} // namespace

void RegisterPrinting()
{
    using coreui::FactoryRegistry;
    FactoryRegistry::add(QString::fromLatin1(coreui::factory::BillPrint), &BillPrint);
    FactoryRegistry::add(QString::fromLatin1(coreui::factory::PrintTemplateSync), &TemplateSync);
    // The bill query's "导出打印图片": the choice lands in the session (ExportConfirmed and the rest).
    FactoryRegistry::add(QString::fromLatin1(coreui::factory::PrintImageExport), [](const QVariantMap &, QWidget *parent) {
        PrintImageExportDialog dialog(parent);
        return QVariant(dialog.exec() == QDialog::Accepted);
    });
    FactoryRegistry::add(QString::fromLatin1(shell::factory::PrintTemplates), [](const QVariantMap &, QWidget *parent) {
        PrintTemplateListDialog dialog(parent);
        dialog.exec();
        return QVariant();
    });
    FactoryRegistry::add(QString::fromLatin1(shell::factory::BillQuery), [](const QVariantMap &, QWidget *) {
        // The type is spelled out as QWidget * because a QVariant remembers the exact pointer type
        // and the receiver knows only the base class. The window has no parent widget that would
        // delete it.
        return QVariant::fromValue<QWidget *>(new BillQueryWindow(nullptr));
    });
}

} // namespace printing
