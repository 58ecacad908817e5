/*
 * Turns typed arguments into JSON request bodies, posts them through the shared request layer and
 * reduces each reply to a text, a byte array or a success flag. The text-returning requests pass
 * through MessageOr, which tells an empty message from an absent one. Insert and update can then
 * issue a second request that refreshes the caller's list table. The two file downloads check the
 * name before they build a body, and the template download goes on to replace a file on disk.
 */
#include "core/GenericRequests.h"

#include "core/ClientSession.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"
#include "core/TransText.h"

#include <QDir>
#include <QSaveFile>

namespace core {

namespace {

// The reply's "msg", or the default when no reply was read.
QString MessageOr(const ServerReply &reply, const QString &fallback)
{
    // There are three outcomes: a failed request gives the fallback, a reply without "msg" gives
    // the fallback too, and a present but empty "msg" comes back empty. Callers read that last one
    // as success, so a missing message must not be turned into an empty text.
    if (!reply.Ok)
        return fallback;
    const std::optional<QString> msg = reply.Result.text("msg");
    return msg ? *msg : fallback;
}

// Any value outside 0 to 3 counts as a delete, so a new action needs its own case here or its
// failure will be reported as a failed deletion.
QString YesNoDelDefault(int proflag)
{
    switch (proflag) {
    case 0:
        return QStringLiteral("审核失败！");
    case 1:
        return QStringLiteral("反审核失败！");
    case 2:
        return QStringLiteral("作废失败！");
    case 3:
        return QStringLiteral("反作废失败！");
    default:
        return QStringLiteral("删除失败！");
    }
}

} // namespace

// Posts the new row together with the duplicate check's condition and caption, then uses the key
// in the reply to fetch the stored row. The list table is passed on only for that second step;
// with reloadFlag 0 it is left as it was.
QString PostInsert(int reloadFlag, MemTable &listTable, HttpClient &client, const QString &tableName,
                   const QString &columnList, const QString &valueList,
                   const QString &duplicateCondition, const QString &duplicateCaption,
                   const QString &keyColumn, int billflag, int billid, int referbillid,
                   const QString &listView)
{
    JsonBody body = RequestHead();
    body.addString(QStringLiteral("tbname"), tableName)
        .addString(QStringLiteral("fldname"), columnList)
        .addString(QStringLiteral("fldcontent"), valueList)
        .addString(QStringLiteral("condition"), duplicateCondition)
        .addString(QStringLiteral("repeat"), duplicateCaption)
        .addString(QStringLiteral("tbid"), keyColumn)
        .addNumber(QStringLiteral("billflag"), billflag)
        .addNumber(QStringLiteral("billid"), billid)
        .addNumber(QStringLiteral("referbillid"), referbillid);
    const ServerReply reply = PostServerRequest(client, QStringLiteral("AA_Insert1"), body);
    const QString result = MessageOr(reply, QStringLiteral("保存失败！"));
    // Without a "msg" the result is already the failure text, so the function leaves before
    // looking at "mytbid" and the list keeps its rows.
    if (!reply.Ok || !reply.Result.contains("msg"))
        return result;
    // The reload depends on the new key and not on the message being empty, which differs from
    // PostUpdate.
    const std::optional<qint64> newKey = reply.Result.integer("mytbid");
    if (newKey && *newKey > 0 && reloadFlag > 0) {
        // With keyColumn "unitid" and new key 57, this asks for the rows where "unitid=57",
        // ordered by "unitid asc". The outcome of the reload is not looked at, so the insert's own
        // result is what the caller gets.
        PostGetPackData(listTable, client, 0, listView, QStringLiteral("*"),
                        keyColumn + QStringLiteral(" asc"), 1,
                        keyColumn + QLatin1Char('=') + QString::number(*newKey));
    }
    return result;
}

QString PostUpdate(int reloadFlag, MemTable &listTable, HttpClient &client, const QString &tableName,
                   const QString &setList, const QString &checkId, const QString &checkField,
                   const QString &condition, const QString &listView, const QString &keyColumn)
{
    JsonBody body = RequestHead();
    body.addString(QStringLiteral("tbname"), tableName)
        .addString(QStringLiteral("fldcontent"), setList)
        .addString(QStringLiteral("checkid"), checkId)
        .addString(QStringLiteral("checkfld"), checkField)
        .addString(QStringLiteral("condition"), condition);
    const ServerReply reply = PostServerRequest(client, QStringLiteral("AA_Update1"), body);
    const QString result = MessageOr(reply, QStringLiteral("保存失败！"));
    // The fallback is not empty, so an empty result proves both that the request succeeded and
    // that the server raised no objection.
    if (result.isEmpty() && reloadFlag > 0) {
        // The condition that chose the rows to update also chooses the rows to read back from
        // listView. It must therefore be valid against the view as well as the table, and must
        // still match after the update for the changed rows to appear.
        PostGetPackData(listTable, client, 0, listView, QStringLiteral("*"),
                        keyColumn + QStringLiteral(" asc"), 1, condition);
    }
    return result;
}

QString PostDelete(HttpClient &client, const QString &tableName, const QString &condition)
{
    JsonBody body = RequestHead();
    body.addString(QStringLiteral("tbname"), tableName).addString(QStringLiteral("condition"), condition);
    return MessageOr(PostServerRequest(client, QStringLiteral("AA_Delete1"), body),
                     QStringLiteral("删除失败！"));
}

// The server's own message goes through TransText just as the default does; an audit with proflag
// 0 that gets no reply gives the translation of "审核失败！".
QString PostYesNoDelBill(HttpClient &client, int modalflag, int proflag, int billflag, int billId)
{
    JsonBody body = RequestHead();
    body.addNumber(QStringLiteral("modalflag"), modalflag)
        .addNumber(QStringLiteral("proflag"), proflag)
        .addNumber(QStringLiteral("billflag"), billflag)
        .addNumber(QStringLiteral("tbid"), billId);
    const ServerReply reply = PostServerRequest(client, QStringLiteral("AA_YesNoDelBill"), body);
    return TransText(MessageOr(reply, YesNoDelDefault(proflag)));
}

// The identity fields are read from the session at this point, so this has to run before the
// session is cleared. The old and the new operator are both the current one, since nobody takes
// over.
void PostLogout(HttpClient &client)
{
    const ClientSession &session = Session();
    JsonBody body = RequestHeadWithoutOpid();
    body.addString(QStringLiteral("loginguid"), session.loginguid)
        .addString(QStringLiteral("loginstatus"), QStringLiteral("-1"))
        .addNumber(QStringLiteral("oldopid"), session.opid)
        .addNumber(QStringLiteral("newopid"), session.opid)
        .addString(QStringLiteral("pwd"), QString())
        .addString(QStringLiteral("loginclt"), session.loginclt)
        .addString(QStringLiteral("loginmachine"), session.loginmachine);
    PostServerRequest(client, QStringLiteral("XT_LoginUser"), body);
}

QString PostLoginPwd(HttpClient &client, int editflag, const QString &oldPassword,
                     const QString &newPassword, int targetOperatorId)
{
    const ClientSession &session = Session();
    // The default is chosen before the request, by the kind of change: editflag 1 gives the reset
    // text, editflag 2 the change text.
    const QString fallback = TransText(editflag == 0 || editflag == 1 ? QStringLiteral("重置密码失败！")
                                                                      : QStringLiteral("修改密码失败！"));
    JsonBody body = RequestHeadWithoutOpid();
    body.addNumber(QStringLiteral("editflag"), editflag)
        .addString(QStringLiteral("oldpwd"), oldPassword)
        .addString(QStringLiteral("newpwd"), newPassword)
        .addNumber(QStringLiteral("oldopid"), session.opid)
        .addNumber(QStringLiteral("newopid"), targetOperatorId)
        .addString(QStringLiteral("op"), session.OperatorName);
    const ServerReply reply = PostServerRequest(client, QStringLiteral("XT_LoginPWD"), body);
    return TransText(MessageOr(reply, fallback));
}

QString PostReport(MemTable &target, HttpClient &client, int modalflag, int reportflag, int dateflag,
                const QString &startDate, const QString &endDate, const QString &condition1,
                const QString &condition2, const QString &condition3, const QString &sort)
{
    // Closing first means that a failed request cannot leave the rows of an earlier report on show
    // as if they answered this one.
    target.close();
    JsonBody body = RequestHead();
    body.addNumber(QStringLiteral("modalflag"), modalflag)
        .addNumber(QStringLiteral("reportflag"), reportflag)
        .addNumber(QStringLiteral("dateflag"), dateflag)
        .addString(QStringLiteral("startdate"), startDate)
        .addString(QStringLiteral("enddate"), endDate)
        .addString(QStringLiteral("condition1"), condition1)
        .addString(QStringLiteral("condition2"), condition2)
        .addString(QStringLiteral("condition3"), condition3)
        .addString(QStringLiteral("sort"), sort);
    const ServerReply reply = PostServerRequest(client, QStringLiteral("RE_Report"), body);
    const QString failed = QStringLiteral("统计数据读取失败！");
    if (!reply.Ok)
        return failed;
    // A stopped or refused query answers with its message and no rows.
    const QString msg = reply.Result.text("msg").value_or(QString());
    if (!msg.isEmpty()) {
        target.close();
        return msg;
    }
    QString loadError;
    // Two conditions separate an empty report from a broken one: a load that fails with an error
    // text is reported, while one that fails without a text counts as a report without rows and
    // returns empty.
    if (!LoadTableFromReplyKey(target, reply.Result, "datacontent", &loadError) && !loadError.isEmpty())
        return failed;
    return {};
}

bool IsPlainFileName(const QString &name)
{
    // Only the whole names "." and ".." are refused here, so "..a" passes; "../a" is caught by the
    // separator check below.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() == 0)
            return false;
    }
    return true;
}

QByteArray PostGetPictureFile(HttpClient &client, const QString &fileUid)
{
    if (!IsPlainFileName(fileUid))
        return {};
    JsonBody body = RequestHead();
    body.addString(QStringLiteral("fileflag"), QStringLiteral("1"))
        .addString(QStringLiteral("fileuid"), fileUid);
    const ServerReply reply = PostServerRequest(client, QStringLiteral("AA_GetFile"), body);
    // A failed request and a reply without usable content both end as an empty array, so the
    // caller cannot tell them apart.
    return reply.Ok ? reply.Result.base64("filecontent") : QByteArray();
}

bool PostGetFile(HttpClient &client, const QString &fileUid, const std::function<bool(const QByteArray &bytes)> &accept)
{
    // Refused before anything goes out: the uid names a file inside Print/ only.
    if (!IsPlainFileName(fileUid))
        return false;
    JsonBody body = RequestHead();
    body.addString(QStringLiteral("fileflag"), QStringLiteral("2"))
        .addString(QStringLiteral("fileuid"), fileUid);
    const ServerReply reply = PostServerRequest(client, QStringLiteral("AA_GetFile"), body);
    if (!reply.Ok)
        return false;
    const QByteArray bytes = reply.Result.base64("filecontent");
    // The emptiness test comes first, so `accept` is never called with zero bytes. Both tests run
    // before the folder is created or a file opened, so a refused download leaves the disk
    // untouched.
    if (bytes.isEmpty() || (accept && !accept(bytes)))
        return false;
    const QString folder = Session().AppPath(QStringLiteral("Print"));
    if (!QDir().mkpath(folder))
        return false;
    // Written beside the target and renamed over it only when complete, so a
    // failure never leaves a half-written template behind.
    QSaveFile file(QDir(folder).filePath(fileUid));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write counts as a failure just like an error result. Cancelling discards the
    // temporary file, and the template already in place stays.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    // The replacement happens only here; when it fails, the result is false and the earlier file
    // is kept.
    return file.commit();
}

} // namespace core
