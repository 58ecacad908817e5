/*
 * Brings local template files and rows up to date from a list of server rows. For each server row,
 * SyncPrintCfg looks up the local row by file name and lets DecideTemplateSync choose a step; rows
 * that are skipped or current cost no download. The local row is written after the fetch has
 * succeeded, so a failed fetch leaves the old date, or no row, and the same step is chosen next
 * time.
 */
#include "printing/TemplateSync.h"

#include "printing/PrintJobs.h"
#include "printing/PrintTemplateStore.h"
#include "printing/TemplateFiles.h"

#include "core/GenericRequests.h"
#include "core/MemTable.h"
#include "core/PrintTemplateRules.h"

#include <stdexcept>

namespace printing {

// The length test rejects a bare ".fr3", which has an extension but no name; "a.fr3" and "A.FR3"
// both pass.
bool IsTemplateFileName(const QString &name)
{
    return core::IsPlainFileName(name) && name.size() > 4 &&
           name.endsWith(QStringLiteral(".fr3"), Qt::CaseInsensitive);
}

// The order matters: an unsuitable name is skipped even when a local row exists, and the dates are
// compared only once a row is known to be there.
TemplateSyncStep DecideTemplateSync(const QString &printFile, bool localRowExists, const QString &localPostDate,
                                    const QString &serverPostDate)
{
    if (!IsTemplateFileName(printFile))
        return TemplateSyncStep::Skip;
    if (!localRowExists)
        return TemplateSyncStep::Add;
    return core::IsTemplateOutdated(true, localPostDate, serverPostDate) ? TemplateSyncStep::Update
                                                                         : TemplateSyncStep::Current;
}

QString SyncPrintCfg(const core::MemTable &serverRows, core::HttpClient &client)
{
    // Neither a print nor another synchronisation reads the table or the files meanwhile.
    const PrintJobLock lock;
    try {
        for (int row = 0; row < serverRows.rowCount(); ++row) {
            const PrintTemplate server = PrintTemplateStore::fromRow(serverRows, row);
            QString error;
            // An empty result has two meanings, told apart by the error text: no such row, or a
            // failed lookup. Taking the second for the first would insert a row that may already
            // exist.
            std::optional<PrintTemplate> local = PrintTemplateStore::byFile(server.printFile, &error);
            if (!error.isEmpty())
                throw std::runtime_error(error.toStdString());
            const TemplateSyncStep step = DecideTemplateSync(server.printFile, local.has_value(),
                                                             local ? local->postDateTime : QString(),
                                                             server.postDateTime);
            if (step == TemplateSyncStep::Skip || step == TemplateSyncStep::Current)
                continue;
            const QString path = TemplateFilePath(server.printFile);
            // The check runs before the backup, so rejected bytes leave an earlier .bak alone. A
            // failed backup refuses the new file as well.
            const bool fetched = core::PostGetFile(client, server.printFile, [&](const QByteArray &bytes) {
                // A file the engine cannot print never replaces a working one.
                return ValidateTemplate(bytes, nullptr) && KeepBackup(path);
            });
            if (!fetched)
                continue; // stays pending: the next synchronisation tries again
            // The date goes through parse and format, so the row holds this program's date text
            // and not the server's spelling.
            const QString serverDate = core::TemplateDateText(core::ParseTemplateDate(server.postDateTime));
            // Update is chosen only when a local row was found, so the other branch can
            // dereference local.
            if (step == TemplateSyncStep::Add) {
                PrintTemplate added = server;
                added.postDateTime = serverDate;
                if (!PrintTemplateStore::insert(added, &error))
                    throw std::runtime_error(error.toStdString());
            } else {
                // The kind, number, data-set count and file of a known template stay as they are.
                PrintTemplate updated = *local;
                updated.styleName = server.styleName;
                updated.mydefineName = server.mydefineName;
                updated.defaultStyle = server.defaultStyle;
                updated.remark = server.remark;
                updated.postDateTime = serverDate;
                updated.postop = server.postop;
                if (!PrintTemplateStore::update(updated, &error))
                    throw std::runtime_error(error.toStdString());
            }
        }
    } catch (const std::exception &e) {
        // A database error ends the whole run here, unlike a failed fetch, which passes over one
        // row.
        return QStringLiteral("同步失败！详细信息：") + QString::fromStdString(e.what());
    }
    return {};
}

} // namespace printing
