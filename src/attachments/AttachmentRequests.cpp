/*
 * Builds the bodies of the attachment requests, posts them and reduces the replies to a few
 * outcomes. An upload reads the whole file, turns it into Base64 lines, splices these between two
 * JSON parts and posts the result; the reply's "msg" decides whether the row was accepted. Updates
 * and deletions use the same request without file data. A download first asks for the length of
 * the Base64 text and then for ranges of it, whose characters are cut out of the raw reply where
 * possible.
 */
#include "attachments/AttachmentRequests.h"

#include "attachments/PictureImportRules.h"
#include "attachments/UploadRowModel.h"

#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/SqlText.h"
#include "core/ServerRequest.h"

#include <QFile>
#include <QFileInfo>

namespace attachments {

namespace {
QString quoted(const QString &text)
{
    return QLatin1Char('\'') + core::EscapeSqlText(text) + QLatin1Char('\'');
}

// Callers pass editflag 0 to insert, 1 to update and 2 to delete. fileflag is the row's showflag,
// except for a deletion, which sends 2.
core::JsonBody fileHead(int editflag, int fileflag)
{
    core::JsonBody body = core::RequestHead();
    body.addNumber(QStringLiteral("editflag"), editflag).addNumber(QStringLiteral("fileflag"), fileflag);
    return body;
}
} // namespace

// uploadValues fills these columns by position. A column added, removed or moved here needs the
// same change there, and in PictureImportColumns if the import sends it too.
QString PostFileColumns()
{
    return QStringLiteral("opid,opdate,referbilltype,refermasterid,referdetailid,defaultflag,bm,username,filename,"
                          "remark,filetype,filesize,filepath,upstatus,showflag");
}

namespace {
// The value list of an uploaded file, in the order of its column list; the
// owner's ids only where the list names them (the picture import leaves the
// owner to the server).
QString uploadValues(const AttachmentRow &row, int ownerKind, const AttachmentOwner *ownerIds, int opid,
                     const QDateTime &now)
{
    // The date is the moment passed in, not the row's opdate, and "hh" without an AM/PM mark
    // writes 24-hour time. The kind is likewise the argument, not the row's field.
    QStringList values = {QString::number(opid), quoted(now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))),
                          QString::number(ownerKind)};
    // The two ids stand between the kind and the default mark. A null pointer leaves them out,
    // giving 13 values for the import's columns instead of 15.
    if (ownerIds)
        values << QString::number(ownerIds->masterId) << QString::number(ownerIds->detailId);
    // Texts are quoted, while flags and numbers go in bare. upstatus is sent as 0 whatever the row
    // holds.
    values << FlagValue(row.defaultflag) << FlagValue(row.bm) << quoted(row.username) << quoted(row.filename)
           << quoted(row.remark) << quoted(row.filetype) << quoted(row.filesize)
           // Where the file lay on this computer is nobody else's business.
           << quoted(QFileInfo(row.filepath).fileName()) << QStringLiteral("0") << QString::number(row.showflag);
    return values.join(QLatin1Char(','));
}

// Each early return leaves answered false, so a failed transfer, a broken envelope and a missing
// field look alike to the callers, which report NoAnswer.
PostFileAnswer postUpload(core::HttpClient &client, const QString &method, const QByteArray &body, bool requireTbid)
{
    PostFileAnswer answer;
    const core::HttpResponse response = client.post(core::MethodUrl(method), body);
    if (!response.Ok)
        return answer;
    const core::ServerReply reply = core::ParseReplyEnvelope(response.Body);
    if (!reply.Ok)
        return answer;
    // A missing "msg" must stay distinct from an empty one, because an empty text means the server
    // accepted the file.
    const std::optional<QString> msg = reply.Result.text("msg");
    if (!msg)
        return answer;
    const std::optional<qint64> tbid = reply.Result.integer("tbid");
    if (requireTbid && !tbid)
        return answer;
    answer.answered = true;
    answer.msg = *msg;
    answer.tbid = tbid.value_or(0);
    return answer;
}

// The whole file of a row to upload, or the outcome when it is not sent.
std::optional<SendOutcome> readRowFile(const AttachmentRow &row, QByteArray &bytes)
{
    QFile file(row.filepath);
    if (row.filepath.isEmpty() || !file.exists())
        return SendOutcome::NotSent;
    // The size is checked before reading, so an oversized file is not loaded into memory.
    if (!IsAttachmentSizeAllowed(file.size()))
        return SendOutcome::Refused;
    if (!file.open(QIODevice::ReadOnly))
        return SendOutcome::Unreadable;
    bytes = file.readAll();
    // readAll has no failure result of its own. Without this check, a read that broke off would be
    // uploaded as if it were the whole file.
    if (file.error() != QFileDevice::NoError)
        return SendOutcome::Unreadable;
    if (bytes.isEmpty())
        return SendOutcome::NotSent;
    return std::nullopt;
}
} // namespace

// Splices bytes instead of building one JSON object. With head {"a":1} and rest {"b":2} the result
// is {"a":1,"filedata":"...","b":2}. Both parts must hold at least one pair, or a comma would
// stand next to a brace or another comma.
QByteArray BodyWithFileData(const core::JsonBody &head, const QByteArray &mimeBase64, const core::JsonBody &rest)
{
    QByteArray body = head.toBytes();
    body.chop(1); // the closing brace: "filedata" follows
    // Each CR LF grows from 2 to 12 bytes, so a full line of 78 becomes 88, about 1.13 times as
    // long. The factor 1.3 covers that, and the 1024 is room for the other pairs; a longer rest
    // only costs another allocation.
    body.reserve(body.size() + mimeBase64.size() * 13 / 10 + 1024);
    body.append(",\"filedata\":\"");
    // Base64 lines need no escape but their line breaks.
    for (const char c : mimeBase64) {
        if (c == '\r')
            body.append("\\u000D");
        else if (c == '\n')
            body.append("\\u000A");
        else
            body.append(c);
    }
    body.append('"');
    QByteArray tail = rest.toBytes();
    tail[0] = ','; // its opening brace
    body.append(tail);
    return body;
}

QByteArray AttachmentInsertBody(const AttachmentRow &row, const AttachmentOwner &owner, int opid,
                                const QDateTime &now, const QByteArray &mimeBase64)
{
    // The record does not exist yet, so tbid is 0, where the update sends the row's picfileid.
    core::JsonBody rest;
    rest.addString(QStringLiteral("filename"), row.filename)
        .addString(QStringLiteral("fldname"), PostFileColumns())
        .addString(QStringLiteral("fldcontent"), uploadValues(row, owner.kind, &owner, opid, now))
        .addNumber(QStringLiteral("tbid"), 0);
    return BodyWithFileData(fileHead(0, row.showflag), mimeBase64, rest);
}

// The columns of PostFileColumns without refermasterid and referdetailid, in the same order;
// uploadValues matches them when it gets no owner ids.
QString PictureImportColumns()
{
    return QStringLiteral("opid,opdate,referbilltype,defaultflag,bm,username,filename,remark,filetype,filesize,"
                          "filepath,upstatus,showflag");
}

QByteArray PictureImportBody(const AttachmentRow &row, const PictureMatch &match, int opid, const QDateTime &now,
                             const QByteArray &mimeBase64)
{
    // fileHead does not fit here: this request carries editflag, and further down tbid, as texts
    // instead of numbers.
    core::JsonBody head = core::RequestHead();
    head.addString(QStringLiteral("editflag"), QStringLiteral("0")).addNumber(QStringLiteral("fileflag"), row.showflag);
    core::JsonBody rest;
    // checkcontent is a condition for finding the product: column c and key A1 give c='A1'. The
    // column goes in as it stands, so it must be a column name. checkuser carries the same key
    // without quotes.
    rest.addString(QStringLiteral("filename"), row.filename)
        .addString(QStringLiteral("fldname"), PictureImportColumns())
        .addString(QStringLiteral("fldcontent"), uploadValues(row, row.referbilltype, nullptr, opid, now))
        .addString(QStringLiteral("tbid"), QStringLiteral("0"))
        .addString(QStringLiteral("checkcontent"), match.column + QLatin1Char('=') + quoted(match.key))
        .addNumber(QStringLiteral("addflag"), match.addflag)
        .addString(QStringLiteral("checkuser"), match.key);
    return BodyWithFileData(head, mimeBase64, rest);
}

SendOutcome SendPictureImportRow(core::HttpClient &client, const AttachmentRow &row, const PictureImportChoice &choice)
{
    QByteArray bytes;
    if (const std::optional<SendOutcome> unsent = readRowFile(row, bytes))
        return *unsent;
    // The key comes from the row's display name, cut at the separator if the mode says so. The
    // file has been read by now, so a missing file is reported as NotSent even if the key would be
    // refused.
    const std::optional<QString> key = PictureImportKey(row.username, choice.mode.cutAtSeparator, choice.separator);
    // A key of nothing would attach the file to any product without that column.
    if (!key)
        return SendOutcome::Refused;
    const QByteArray body = PictureImportBody(row, {choice.mode.column, *key, choice.addflag}, core::Session().opid,
                                              QDateTime::currentDateTime(), MimeBase64(bytes));
    // No tbid is required here, unlike for the editor's rows: "msg" alone makes the answer count.
    const PostFileAnswer answer = postUpload(client, QStringLiteral("AA_InputFile"), body, false);
    if (!answer.answered)
        return SendOutcome::NoAnswer;
    return answer.msg.isEmpty() ? SendOutcome::Accepted : SendOutcome::Refused;
}

core::JsonBody AttachmentUpdateBody(const AttachmentRow &row)
{
    // An update sends assignments in fldcontent instead of a value list, such as
    // defaultflag=-1,bm=0,username='Front',remark=''. Only these four columns are named, although
    // fldname still carries the full list.
    const QString set = QStringLiteral("defaultflag=") + FlagValue(row.defaultflag) + QStringLiteral(",bm=") +
                        FlagValue(row.bm) + QStringLiteral(",username=") + quoted(row.username) +
                        QStringLiteral(",remark=") + quoted(row.remark);
    core::JsonBody body = fileHead(1, row.showflag);
    body.addString(QStringLiteral("filedata"), QString())
        .addString(QStringLiteral("filename"), row.filename)
        .addString(QStringLiteral("fldname"), PostFileColumns())
        .addString(QStringLiteral("fldcontent"), set)
        .addNumber(QStringLiteral("tbid"), row.picfileid);
    return body;
}

core::JsonBody AttachmentDeleteBody(qint64 picfileid, const QString &storedName)
{
    // The record is named by its id and its stored file name together; the remaining fields are
    // sent, but empty.
    core::JsonBody body = fileHead(2, 2);
    body.addString(QStringLiteral("filedata"), QString())
        .addString(QStringLiteral("filename"), storedName)
        .addString(QStringLiteral("fldname"), QString())
        .addString(QStringLiteral("fldcontent"), QString())
        .addNumber(QStringLiteral("tbid"), picfileid);
    return body;
}

PostFileAnswer PostAttachmentFile(core::HttpClient &client, const core::JsonBody &body, bool requireTbid)
{
    return PostAttachmentFile(client, body.toBytes(), requireTbid);
}

PostFileAnswer PostAttachmentFile(core::HttpClient &client, const QByteArray &body, bool requireTbid)
{
    return postUpload(client, QStringLiteral("AA_PostFile"), body, requireTbid);
}

// Only mode 0 reads the file and inserts; any other value updates the record picked by
// row.picfileid, and the owner is then not used.
SendOutcome SendEditorRow(core::HttpClient &client, const AttachmentRow &row, int mode, const AttachmentOwner &owner)
{
    QByteArray body;
    if (mode == 0) {
        QByteArray bytes;
        if (const std::optional<SendOutcome> unsent = readRowFile(row, bytes))
            return *unsent;
        body = AttachmentInsertBody(row, owner, core::Session().opid, QDateTime::currentDateTime(), MimeBase64(bytes));
    } else {
        body = AttachmentUpdateBody(row).toBytes();
    }
    // Both modes demand a numeric tbid, so a reply without one counts as NoAnswer even if its
    // "msg" is empty.
    const PostFileAnswer answer = PostAttachmentFile(client, body, true);
    if (!answer.answered)
        return SendOutcome::NoAnswer;
    return answer.msg.isEmpty() ? SendOutcome::Accepted : SendOutcome::Refused;
}

void UseRangeClientSettings(core::HttpClient &client)
{
    // Starts from a fresh settings object, not from the client's present one, so values set on the
    // client earlier are not carried over.
    core::HttpClientSettings settings;
    settings.ConnectTimeoutMs = 60000;
    settings.ResponseTimeoutMs = 60000;
    settings.Accept.clear();
    settings.AcceptCharset.clear();
    settings.AcceptEncoding.clear();
    settings.AcceptLanguage.clear();
    settings.ContentType.clear();
    client.setSettings(settings);
}

// getflag 0 asks for the length, and AttachmentRangeBody sends 1 to ask for the text. A failed
// request, a missing size and a negative one all give 0, so callers cannot tell them from an empty
// file.
qint64 FetchAttachmentTextSize(core::HttpClient &client, const QString &fileUid)
{
    core::JsonBody body = core::RequestHead();
    body.addString(QStringLiteral("fileflag"), QStringLiteral("1"))
        .addString(QStringLiteral("fileuid"), fileUid)
        .addString(QStringLiteral("getflag"), QStringLiteral("0"))
        .addString(QStringLiteral("startpos"), QStringLiteral("0"))
        .addString(QStringLiteral("endpos"), QStringLiteral("0"));
    const core::ServerReply reply = core::PostServerRequest(client, QStringLiteral("AA_GetFile_Thread"), body);
    if (!reply.Ok)
        return 0;
    return std::max<qint64>(0, reply.Result.integer("filesize").value_or(0));
}

core::JsonBody AttachmentRangeBody(const QString &fileUid, const TextRange &range)
{
    core::JsonBody body = core::RequestHead();
    body.addString(QStringLiteral("fileflag"), QStringLiteral("1"))
        .addString(QStringLiteral("fileuid"), fileUid)
        .addString(QStringLiteral("getflag"), QStringLiteral("1"))
        .addNumber(QStringLiteral("startpos"), range.start)
        .addNumber(QStringLiteral("endpos"), range.end);
    return body;
}

// The quick way finds the value by searching the bytes and never decodes it. For
// "filecontent":"QUJD" alone the key is at 0, start is 15, end is 19, and the four characters
// between them are the result.
std::optional<QByteArray> TakeRangeText(QByteArray &&replyBytes)
{
    static const QByteArray key = QByteArrayLiteral("\"filecontent\":\"");
    const qsizetype keyAt = replyBytes.indexOf(key);
    if (keyAt >= 0) {
        const qsizetype start = keyAt + key.size();
        const qsizetype end = replyBytes.indexOf('"', start);
        const qsizetype escape = replyBytes.indexOf('\\', start);
        // A backslash before the closing quote means the value holds escapes, and the quote found
        // may itself be escaped, so the bytes cannot be used as they are. A backslash after the
        // value does not matter.
        if (end >= 0 && (escape < 0 || escape > end)) {
            // The reply without its long value must still be an envelope
            // holding the key: only then are the characters the range.
            QByteArray rest = replyBytes.left(start) + replyBytes.mid(end);
            const core::ServerReply small = core::ParseReplyEnvelope(rest);
            if (!small.Ok || !small.Result.contains("filecontent"))
                return std::nullopt;
            // The tail goes first: removing the front first would shift the text and make end
            // point to the wrong place.
            replyBytes.truncate(end);
            replyBytes.remove(0, start);
            return std::move(replyBytes);
        }
    }
    // Escapes or another layout: read the reply the ordinary way.
    const core::ServerReply reply = core::ParseReplyEnvelope(replyBytes);
    if (!reply.Ok)
        return std::nullopt;
    const std::optional<QString> text = reply.Result.text("filecontent");
    if (!text)
        return std::nullopt;
    // Base64 is plain ASCII, so this gives one byte per character, as the quick way does.
    return text->toLatin1();
}

std::optional<QByteArray> FetchAttachmentTextRange(core::HttpClient &client, const QString &fileUid,
                                                   const TextRange &range)
{
    // Posts directly instead of through PostServerRequest, because TakeRangeText needs the raw
    // reply bytes and takes them over to cut them in place.
    core::HttpResponse response =
        client.post(core::MethodUrl(QStringLiteral("AA_GetFile_Thread")), AttachmentRangeBody(fileUid, range).toBytes());
    if (!response.Ok)
        return std::nullopt;
    return TakeRangeText(std::move(response.Body));
}

} // namespace attachments
