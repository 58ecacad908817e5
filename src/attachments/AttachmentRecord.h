#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

namespace core {
class MemTable;
}

namespace attachments {

// Owner kinds of an attachment.
enum OwnerKind : int { ProductOwner = 0, StaffOwner = 1 };

// The attachment record (aa_picfile; the lists read v_aa_picfilelist, which
// adds the owner's code and name).
struct AttachmentRow
{
    qint64 picfileid = 0;
    int opid = 0;
    QString opdate;
    int referbilltype = 0;
    qint64 refermasterid = 0;
    qint64 referdetailid = 0;
    bool defaultflag = false;
    bool bm = false;          // confidential
    QString username;         // display name
    QString filename;         // stored name: braced GUID + extension
    QString remark;
    QString filetype;         // ".jpg"
    QString filesize;         // "123K"
    QString filepath;         // the local file while it waits for its upload
    int upstatus = 0;         // 0 pending, 1 uploaded, 2 refused
    int showflag = 1;         // 1 a picture, 0 another document
    QString byRefercode;
    QString byRefername;

    // A picture for the viewers: marked as one, or a .PSD whatever its mark.
    bool opensAsPicture() const;
};

// The rows of a loaded attachment table, in its order.
QList<AttachmentRow> AttachmentRowsOf(const core::MemTable &table);

// The extension of a file name with its point, from the last point of the
// last path part ("a.JPG" -> ".JPG", "a." -> ".", "a" -> "").
QString FileExtension(const QString &path);
// A new stored name: the braced upper-case GUID and the extension, lower-cased
// unless keepCase (camera pictures keep theirs).
QString NewStoredFileName(const QString &extension, bool keepCase = false);
// Whether a name has the form of a stored name: a braced upper-case GUID and
// a short extension, optionally behind a small-picture prefix "l_" or "s_".
bool IsStoredFileName(const QString &name, bool allowSmallPicturePrefix = false);
// The names of the small pictures the server keeps of a stored picture.
QString ListThumbnailName(const QString &storedName);    // "l_" + name
QString ProductThumbnailName(const QString &storedName); // "s_" + name

// The size in kilobytes, remainder dropped, and its text ("0K" below 1024 bytes).
qint64 SizeKilobytes(qint64 bytes);
QString SizeText(qint64 bytes);
// Whether a file of that many bytes may be attached (at most 51200 K).
bool IsAttachmentSizeAllowed(qint64 bytes);

// Whether an extension (with its point) names a picture: its lower-case form
// occurs in the list of picture types. An empty extension is no picture.
bool IsPictureExtension(const QString &extension);

// Booleans in the value lists of uploads: "-1" and "0".
QString FlagValue(bool value);

// Base64 in MIME lines: 76 characters each, CR LF between lines.
QByteArray MimeBase64(const QByteArray &bytes);

// A range of the Base64 text of a file: [start, end).
struct TextRange
{
    qint64 start = 0;
    qint64 end = 0;
    bool operator==(const TextRange &other) const = default;
};
inline constexpr int kDownloadRangeCount = 4;
// Four ranges of a text of `size` characters: q = size div 4; ranges 0..2 of
// q characters each, the last one the rest.
std::array<TextRange, kDownloadRangeCount> SplitDownloadRanges(qint64 size);

// Kilobytes per second of a transfer, never dividing by less than 1 ms.
qint64 TransferSpeedKBs(qint64 receivedBytes, qint64 elapsedMs);
// A progress value inside [0, maximum] (a bar ignores values outside its range).
int ClampedProgress(qint64 value, qint64 maximum);
// A progress maximum that fits the bar (at least 1 when anything is expected).
int ProgressMaximum(qint64 maximum);

// The commands of the attachment list that need a right, and that right by
// owner kind (0101003... for products, 0100403... for staff members). Any
// other kind has no right at all: its commands are refused.
enum class AttachmentCommand { Add, Edit, Delete, Export };
QString AttachmentCommandRight(AttachmentCommand command, int ownerKind);
// The module caption of the refusal message: "产品图文" or "员工图文".
QString AttachmentModuleCaption(int ownerKind);
// The icon file of a document type in the Filetype folder: ".ini" shows as
// ".txt.png", any other type as its lower-case form + ".png".
QString FileTypeIconName(const QString &filetype);

} // namespace attachments
