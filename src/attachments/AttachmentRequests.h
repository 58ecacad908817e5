#pragma once

#include "attachments/AttachmentRecord.h"

#include "core/JsonBody.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace core {
class HttpClient;
}

namespace attachments {

// The owner a row is sent for.
struct AttachmentOwner
{
    int kind = ProductOwner;
    qint64 masterId = 0;
    qint64 detailId = 0;
};

// The columns every AA_PostFile insert and update names.
QString PostFileColumns();

// AA_PostFile bodies. The insert sends the owner given here, whatever the row
// holds, and of the row's local path only the file's name.
// The insert's body is made as bytes: a file's Base64 text of many megabytes
// is written once, never through a UTF-16 copy.
QByteArray AttachmentInsertBody(const AttachmentRow &row, const AttachmentOwner &owner, int opid,
                                const QDateTime &now, const QByteArray &mimeBase64);
// An upload body with the file's MIME Base64 lines as "filedata" between the
// pairs of `head` and those of `rest`.
QByteArray BodyWithFileData(const core::JsonBody &head, const QByteArray &mimeBase64, const core::JsonBody &rest);

// AA_InputFile: a file of the picture import with the product it is matched
// to (PictureImportRules.h). The owner kind is the row's; the product is the
// server's to find or make.
struct PictureMatch;
struct PictureImportChoice;
QString PictureImportColumns();
QByteArray PictureImportBody(const AttachmentRow &row, const PictureMatch &match, int opid, const QDateTime &now,
                             const QByteArray &mimeBase64);
core::JsonBody AttachmentUpdateBody(const AttachmentRow &row);
core::JsonBody AttachmentDeleteBody(qint64 picfileid, const QString &storedName);

// What the server answered to one AA_PostFile.
struct PostFileAnswer
{
    bool answered = false; // an envelope with "msg" and, where asked, a numeric "tbid"
    QString msg;           // empty: accepted
    qint64 tbid = 0;
    bool accepted() const { return answered && msg.isEmpty(); }
};
// Posts the body. requireTbid: the answer counts only with a numeric "tbid"
// (inserts and updates).
PostFileAnswer PostAttachmentFile(core::HttpClient &client, const QByteArray &body, bool requireTbid);
PostFileAnswer PostAttachmentFile(core::HttpClient &client, const core::JsonBody &body, bool requireTbid);

// Sends one row of the attachment editor: mode 0 inserts the row's file
// (read whole; a missing file or an empty one is not sent, one too large by
// now is refused), mode 1 updates its name, remark and marks.
enum class SendOutcome;
SendOutcome SendEditorRow(core::HttpClient &client, const AttachmentRow &row, int mode, const AttachmentOwner &owner);

// Sends one row of the picture import as the editor sends its rows; a row
// whose key comes out empty is refused without a request.
SendOutcome SendPictureImportRow(core::HttpClient &client, const AttachmentRow &row, const PictureImportChoice &choice);

// AA_GetFile_Thread: the length of the file's Base64 text (0 when unknown),
// and the characters [start, end) of that text. A range comes back only from
// a whole envelope with a "filecontent"; nothing otherwise.
qint64 FetchAttachmentTextSize(core::HttpClient &client, const QString &fileUid);
core::JsonBody AttachmentRangeBody(const QString &fileUid, const TextRange &range);
std::optional<QByteArray> FetchAttachmentTextRange(core::HttpClient &client, const QString &fileUid,
                                                   const TextRange &range);
// The "filecontent" text of a range reply, taken out of the reply's bytes in
// place (a range may be many megabytes); nothing when the reply is not an
// envelope with that key.
std::optional<QByteArray> TakeRangeText(QByteArray &&replyBytes);

// The settings of the ranged-download clients: 60 s time-outs, none of the
// standard headers.
void UseRangeClientSettings(core::HttpClient &client);

} // namespace attachments
