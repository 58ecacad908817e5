/*
 * Sends one local template to the server and then makes the local file and row match what the
 * server answered. PostPrintFile reads the file once and uses the same bytes for the check, the
 * request and a possible copy under a new name. Each step that fails returns early with a message,
 * and ok becomes true only after the local row is saved.
 */
#include "printing/TemplateUpload.h"

#include "printing/PrintJobs.h"
#include "printing/TemplateFiles.h"
#include "printing/TemplateSync.h"

#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/PrintTemplateRules.h"
#include "core/ServerRequest.h"

#include <QFile>

namespace printing {

// The operator sent is the one of the current session, not the postop stored in the row. Base64 is
// plain ASCII, so the Latin-1 conversion loses nothing.
core::JsonBody PrintFileRequestBody(const PrintTemplate &t, const QByteArray &fileBytes)
{
    core::JsonBody body = core::RequestHead();
    body.addString(QStringLiteral("stylename"), t.styleName)
        .addString(QStringLiteral("defaultname"), t.defaultName)
        .addString(QStringLiteral("mydefinename"), t.mydefineName)
        .addString(QStringLiteral("printfile"), t.printFile)
        .addString(QStringLiteral("flag1"), QString::number(t.flag1))
        .addString(QStringLiteral("flag2"), QString::number(t.flag2))
        .addString(QStringLiteral("qty"), QString::number(t.qty))
        .addString(QStringLiteral("curno"), QString::number(t.curno))
        .addString(QStringLiteral("defaultstyle"), t.defaultStyle ? QStringLiteral("-1") : QStringLiteral("0"))
        .addString(QStringLiteral("remark"), t.remark)
        .addString(QStringLiteral("filedata"), QString::fromLatin1(core::MimeBase64(fileBytes)))
        .addString(QStringLiteral("postop"), core::Session().OperatorName);
    return body;
}

// Messages that begin with 上传失败 mean the upload was not confirmed. Those that begin with 上传成功 mean
// the server has accepted the template and a local step failed afterwards, so ok is false there
// too.
TemplateUploadResult PostPrintFile(core::HttpClient &client, const PrintTemplate &t)
{
    const PrintJobLock lock;
    TemplateUploadResult result;
    QFile file(TemplateFilePath(t.printFile));
    // The name is tested first, so a name with a folder in it is never opened.
    if (!core::IsPlainFileName(t.printFile) || !file.open(QIODevice::ReadOnly)) {
        result.message = QStringLiteral("上传失败！样式文件不存在或丢失！");
        return result;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QString why;
    if (!ValidateTemplate(bytes, &why)) {
        result.message = QStringLiteral("上传失败！") + why;
        return result;
    }
    const core::ServerReply reply =
        core::PostServerRequest(client, QStringLiteral("PR_File"), PrintFileRequestBody(t, bytes));
    if (!reply.Ok) {
        result.message = QStringLiteral("上传失败！服务器没有应答。");
        return result;
    }
    // Three cases: no msg field means an unknown reply, a non-empty msg is the server's refusal
    // and is shown unchanged, and an empty msg means success.
    const std::optional<QString> msg = reply.Result.text("msg");
    if (!msg) {
        result.message = QStringLiteral("上传失败！服务器的应答无法识别。");
        return result;
    }
    if (!msg->isEmpty()) {
        result.message = *msg;
        return result;
    }
    result.postDateTime = reply.Result.text("postdatetime").value_or(QString());
    result.storedName = reply.Result.text("printfile").value_or(t.printFile);
    // The name is about to become a local path, so an unsuitable one from the reply gives way to
    // the current name.
    if (!IsTemplateFileName(result.storedName))
        result.storedName = t.printFile;

    PrintTemplate updated = t;
    updated.postop = core::Session().OperatorName;
    updated.postDateTime = core::TemplateDateText(core::ParseTemplateDate(result.postDateTime));
    // If the date has no normal form, the server's own text is kept rather than an empty date.
    if (updated.postDateTime.isEmpty())
        updated.postDateTime = result.postDateTime;
    if (result.storedName != t.printFile) {
        // The server keeps it under its own name: the local file follows, so the
        // next synchronisation finds the row by that name and sees it current.
        if (!WriteFileAtomically(TemplateFilePath(result.storedName), bytes)) {
            result.message = QStringLiteral("上传成功，但本地样式文件改名失败！");
            return result;
        }
        // The old file goes only after the new one is complete. If the write fails, the return
        // above leaves the old file and its row still matching.
        QFile::remove(TemplateFilePath(t.printFile));
        updated.printFile = result.storedName;
    }
    if (!PrintTemplateStore::update(updated, &why)) {
        result.message = QStringLiteral("上传成功，但本地样式记录保存失败：") + why;
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace printing
