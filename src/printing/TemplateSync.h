#pragma once

#include <QString>

namespace core {
class HttpClient;
class MemTable;
} // namespace core

namespace printing {

// What the synchronisation does with one server template.
enum class TemplateSyncStep {
    Skip,     // not a plain template file name: never fetched
    Add,      // no local row: fetch the file, then append the row
    Update,   // local row older or without a date: fetch the file, then update the row
    Current,  // nothing to do
};
TemplateSyncStep DecideTemplateSync(const QString &printFile, bool localRowExists, const QString &localPostDate,
                                    const QString &serverPostDate);

// A file name the server may give a template: plain (no folder, drive or
// ".."), with the template extension ".fr3".
bool IsTemplateFileName(const QString &name);

// Brings printcfg and the Print folder up to date with the server's template
// rows (PR_Warn). Each file is fetched with AA_GetFile, checked by the report
// engine and written only when complete; a local file about to be replaced is
// kept as "<file>.bak" first, so a template designed here and never uploaded
// is not lost. A row whose file cannot be fetched stays pending.
// Result: empty on completion, else "同步失败！详细信息：" and the reason; the
// rows already written stay. Runs on a worker thread, as one print job.
QString SyncPrintCfg(const core::MemTable &serverRows, core::HttpClient &client);

} // namespace printing
