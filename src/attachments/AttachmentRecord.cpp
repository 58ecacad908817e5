/*
 * Reads loaded attachment tables into AttachmentRow values and keeps the small rules the
 * attachment code shares about names, sizes, pictures, rights and download ranges.
 * AttachmentRowsOf looks up the columns by name and fills rows through three cell readers that put
 * defaults in place of missing columns and nulls. The other functions work on their arguments
 * alone and keep no state between calls, apart from two patterns built once.
 */
#include "attachments/AttachmentRecord.h"

#include "core/ClientSession.h"
#include "core/MemTable.h"
#include "core/Rights.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace attachments {

namespace {
// The picture types: an extension counts when it occurs anywhere in this text.
constexpr auto kPictureTypes = "*.png_old;*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.tif;*.tiff";

// A negative column stands for a field the table lacks. It reads as empty, just like a null cell,
// so a table with fewer columns still loads.
QString textOf(const core::MemTable &t, int row, int col)
{
    return col < 0 || t.isNull(row, col) ? QString() : t.value(row, col).toString();
}

qint64 integerOf(const core::MemTable &t, int row, int col)
{
    return col < 0 || t.isNull(row, col) ? 0 : t.value(row, col).toLongLong();
}

// Accepts a real boolean or a text or number: " False " and "0" give false, "-1" and "1" give
// true. That covers the "-1" and "0" written by FlagValue.
bool flagOf(const core::MemTable &t, int row, int col)
{
    if (col < 0 || t.isNull(row, col))
        return false;
    const QVariant v = t.value(row, col);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString text = v.toString().trimmed().toLower();
    return !text.isEmpty() && text != QLatin1String("0") && text != QLatin1String("false");
}
} // namespace

bool AttachmentRow::opensAsPicture() const
{
    return showflag == 1 || filetype.toUpper() == QLatin1String(".PSD");
}

QList<AttachmentRow> AttachmentRowsOf(const core::MemTable &table)
{
    QList<AttachmentRow> rows;
    if (!table.isOpen())
        return rows;
    // The positions are looked up once, before the loop, and then serve for every row.
    const auto col = [&](const char *name) { return table.fieldIndex(QString::fromLatin1(name)); };
    const int cId = col("picfileid"), cOp = col("opid"), cDate = col("opdate"), cKind = col("referbilltype"),
              cMaster = col("refermasterid"), cDetail = col("referdetailid"), cDefault = col("defaultflag"),
              cBm = col("bm"), cUser = col("username"), cFile = col("filename"), cRemark = col("remark"),
              cType = col("filetype"), cSize = col("filesize"), cPath = col("filepath"), cUp = col("upstatus"),
              cShow = col("showflag"), cCode = col("by_refercode"), cName = col("by_refername");
    for (int r = 0; r < table.rowCount(); ++r) {
        AttachmentRow row;
        row.picfileid = integerOf(table, r, cId);
        row.opid = int(integerOf(table, r, cOp));
        row.opdate = textOf(table, r, cDate);
        row.referbilltype = int(integerOf(table, r, cKind));
        row.refermasterid = integerOf(table, r, cMaster);
        row.referdetailid = integerOf(table, r, cDetail);
        row.defaultflag = flagOf(table, r, cDefault);
        row.bm = flagOf(table, r, cBm);
        row.username = textOf(table, r, cUser);
        row.filename = textOf(table, r, cFile);
        row.remark = textOf(table, r, cRemark);
        row.filetype = textOf(table, r, cType);
        row.filesize = textOf(table, r, cSize);
        row.filepath = textOf(table, r, cPath);
        row.upstatus = int(integerOf(table, r, cUp));
        // Not read through integerOf alone: a missing or null mark must become 1, a picture, while
        // integerOf would give 0, another document.
        row.showflag = cShow < 0 || table.isNull(r, cShow) ? 1 : int(integerOf(table, r, cShow));
        row.byRefercode = textOf(table, r, cCode);
        row.byRefername = textOf(table, r, cName);
        rows.append(row);
    }
    return rows;
}

QString FileExtension(const QString &path)
{
    // Both separators count, and a point before the last one belongs to a folder: in
    // "C:\v1.2\scan" the point is at 5 and the separator at 7, so there is no extension. Without
    // either, both are -1 and the result is empty.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? path.mid(dot) : QString();
}

QString NewStoredFileName(const QString &extension, bool keepCase)
{
    return core::NewGuidText() + (keepCase ? extension : extension.toLower());
}

bool IsStoredFileName(const QString &name, bool allowSmallPicturePrefix)
{
    // Both patterns are anchored at the start, so a path before the name fails. The GUID must be
    // in upper case, and at least one character must follow the point.
    static const QRegularExpression plain(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}\\.[A-Za-z0-9_]{1,10}$"));
    static const QRegularExpression small(
        QStringLiteral("^(l_|s_)?\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}\\.[A-Za-z0-9_]{1,10}$"));
    return (allowSmallPicturePrefix ? small : plain).match(name).hasMatch();
}

QString ListThumbnailName(const QString &storedName)
{
    return QStringLiteral("l_") + storedName;
}

QString ProductThumbnailName(const QString &storedName)
{
    return QStringLiteral("s_") + storedName;
}

qint64 SizeKilobytes(qint64 bytes)
{
    return std::max<qint64>(0, bytes) / 1024;
}

QString SizeText(qint64 bytes)
{
    return QString::number(SizeKilobytes(bytes)) + QLatin1Char('K');
}

bool IsAttachmentSizeAllowed(qint64 bytes)
{
    // The limit is compared in whole kilobytes, so the dropped remainder counts in the file's
    // favour: 51200 K and 1023 bytes still passes as 51200.
    return core::IsSizeAllowed(SizeKilobytes(bytes));
}

bool IsPictureExtension(const QString &extension)
{
    // An empty text occurs in every text: it must not make a file a picture.
    return !extension.isEmpty() && QString::fromLatin1(kPictureTypes).contains(extension.toLower());
}

QString FlagValue(bool value)
{
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

QByteArray MimeBase64(const QByteArray &bytes)
{
    const QByteArray plain = bytes.toBase64();
    constexpr qsizetype kLine = 76;
    // Rounds up: 100 bytes give 136 characters, (136 + 75) / 76 = 2 lines, and 138 bytes are
    // reserved. Empty input gives 0 lines, hence the lower bound on lines - 1.
    const qsizetype lines = (plain.size() + kLine - 1) / kLine;
    QByteArray out;
    out.reserve(plain.size() + std::max<qsizetype>(0, lines - 1) * 2);
    for (qsizetype at = 0; at < plain.size(); at += kLine) {
        // The break goes before each line but the first, so the text does not end with one.
        if (at > 0)
            out.append("\r\n", 2);
        out.append(plain.constData() + at, std::min(kLine, plain.size() - at));
    }
    return out;
}

std::array<TextRange, kDownloadRangeCount> SplitDownloadRanges(qint64 size)
{
    size = std::max<qint64>(0, size);
    // For 10 characters q is 2 and the ranges are [0,2), [2,4), [4,6) and [6,10). Below 4
    // characters q is 0: the first three are empty and the last holds everything.
    const qint64 q = size / kDownloadRangeCount;
    std::array<TextRange, kDownloadRangeCount> ranges;
    for (int i = 0; i < kDownloadRangeCount; ++i)
        ranges[size_t(i)] = {i * q, i + 1 == kDownloadRangeCount ? size : (i + 1) * q};
    return ranges;
}

qint64 TransferSpeedKBs(qint64 receivedBytes, qint64 elapsedMs)
{
    // Bytes become whole kilobytes first: 1048576 bytes in 500 ms are 1024 * 1000 / 500 = 2048,
    // and less than 1024 bytes show as 0.
    return ((std::max<qint64>(0, receivedBytes) / 1024) * 1000) / std::max<qint64>(1, elapsedMs);
}

int ProgressMaximum(qint64 maximum)
{
    return int(std::clamp<qint64>(maximum, 0, std::numeric_limits<int>::max()));
}

int ClampedProgress(qint64 value, qint64 maximum)
{
    // ProgressMaximum never returns less than 0, which keeps the upper bound from falling below
    // the lower one, as std::clamp requires.
    return int(std::clamp<qint64>(value, 0, ProgressMaximum(maximum)));
}

QString AttachmentCommandRight(AttachmentCommand command, int ownerKind)
{
    if (ownerKind != ProductOwner && ownerKind != StaffOwner)
        return {};
    // The right is the owner's prefix plus two digits for the command: editing a product's
    // attachment needs "0101004", exporting a staff member's "0100410".
    const QString prefix = ownerKind == ProductOwner ? QStringLiteral("01010") : QStringLiteral("01004");
    switch (command) {
    case AttachmentCommand::Add: return prefix + QStringLiteral("03");
    case AttachmentCommand::Edit: return prefix + QStringLiteral("04");
    case AttachmentCommand::Delete: return prefix + QStringLiteral("05");
    case AttachmentCommand::Export: return prefix + QStringLiteral("10");
    }
    return {};
}

QString AttachmentModuleCaption(int ownerKind)
{
    // Unlike the right, the caption has a fallback: any kind but StaffOwner gets the product
    // caption.
    return ownerKind == StaffOwner ? QStringLiteral("员工图文") : QStringLiteral("产品图文");
}

QString FileTypeIconName(const QString &filetype)
{
    const QString lower = filetype.toLower();
    return (lower == QLatin1String(".ini") ? QStringLiteral(".txt") : lower) + QStringLiteral(".png");
}

} // namespace attachments
