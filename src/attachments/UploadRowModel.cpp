/*
 * Holds the upload rows behind a Qt table model and supplies the steps that create, copy and send
 * them. New and copied rows start in state 0. The send loop works on the list passed to it and
 * does not touch the model: it reports outcomes by callback, StatusAfter turns an outcome into a
 * state, and setUploadStatus writes that state into the row. State 1 means uploaded, so the loop
 * does not send such rows and removeNotUploaded keeps them.
 */
#include "attachments/UploadRowModel.h"

#include <QFileInfo>

namespace attachments {

UploadRowModel::UploadRowModel(QObject *parent) : QAbstractTableModel(parent) {}

int UploadRowModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children; answering 0 for a valid parent keeps views from seeing a tree.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int UploadRowModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant UploadRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const AttachmentRow &r = m_rows.at(index.row());
    switch (index.column()) {
    case StatusColumn:
        // The state is the icon's position in the list, so a state without an icon, or a list not
        // yet set, yields an empty value instead of a read past the end.
        if (role == Qt::DecorationRole && r.upstatus >= 0 && r.upstatus < m_statusIcons.size())
            return m_statusIcons.at(r.upstatus);
        if (role == Qt::UserRole)
            return r.upstatus;
        return {};
    case DefaultColumn:
        // The check columns answer the check role and nothing else, so no text is drawn beside the
        // box.
        return role == Qt::CheckStateRole ? QVariant(r.defaultflag ? Qt::Checked : Qt::Unchecked) : QVariant();
    case SecretColumn:
        return role == Qt::CheckStateRole ? QVariant(r.bm ? Qt::Checked : Qt::Unchecked) : QVariant();
    default:
        break;
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case NameColumn: return r.username;
    case RemarkColumn: return r.remark;
    case TypeColumn: return r.filetype;
    case SizeColumn: return r.filesize;
    case PathColumn: return r.filepath;
    default: return {};
    }
}

bool UploadRowModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // The lock is tested here as well as in flags(), because an editor opened before the lock can
    // still deliver its text.
    if (!index.isValid() || index.row() >= m_rows.size() || !m_editable)
        return false;
    AttachmentRow &r = m_rows[index.row()];
    if (role == Qt::CheckStateRole && (index.column() == DefaultColumn || index.column() == SecretColumn)) {
        const bool on = value.toInt() == Qt::Checked;
        (index.column() == DefaultColumn ? r.defaultflag : r.bm) = on;
    } else if (role == Qt::EditRole && index.column() == NameColumn) {
        r.username = value.toString();
    } else if (role == Qt::EditRole && index.column() == RemarkColumn) {
        r.remark = value.toString();
    } else {
        return false;
    }
    Q_EMIT dataChanged(index, index, {role});
    return true;
}

Qt::ItemFlags UploadRowModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid() || !m_editable)
        return f;
    switch (index.column()) {
    case DefaultColumn:
    case SecretColumn: return f | Qt::ItemIsUserCheckable;
    case NameColumn:
    case RemarkColumn: return f | Qt::ItemIsEditable;
    default: return f;
    }
}

QVariant UploadRowModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    // The captions stand in the order of the Column enum; the two must be changed together.
    static const char16_t *const kCaptions[ColumnCount] = {u"状态", u"默认", u"名称", u"备注",
                                                            u"类型", u"大小", u"路径", u"保密"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf16(kCaptions[section]) : QString();
}

void UploadRowModel::setRows(const QList<AttachmentRow> &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void UploadRowModel::appendRow(const AttachmentRow &row)
{
    // First and last are both the old row count: with 3 rows the new one takes index 3.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size()));
    m_rows.append(row);
    endInsertRows();
}

void UploadRowModel::removeRowAt(int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    beginRemoveRows({}, index, index);
    m_rows.removeAt(index);
    endRemoveRows();
}

void UploadRowModel::removeNotUploaded()
{
    // Goes from the last row to the first because a removal moves the later rows up: after row 1
    // of 3 goes, the former row 2 is row 1. Refused rows (state 2) go too.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i)
        if (m_rows.at(i).upstatus != 1)
            removeRowAt(i);
}

void UploadRowModel::setUploadStatus(int index, int status)
{
    if (index < 0 || index >= m_rows.size())
        return;
    // Does not ask m_editable, so an upload can report states while the rows are locked.
    m_rows[index].upstatus = status;
    Q_EMIT dataChanged(this->index(index, StatusColumn), this->index(index, StatusColumn));
}

void UploadRowModel::setStatusIcons(const QList<QIcon> &icons)
{
    m_statusIcons = icons;
}

std::optional<AttachmentRow> NewFileRow(const QString &path, int ownerKind, bool fromCamera)
{
    const QFileInfo info(path);
    // isFile() is false for a folder as well as for a missing path.
    if (!info.isFile() || !IsAttachmentSizeAllowed(info.size()))
        return std::nullopt;
    AttachmentRow row;
    const QString extension = FileExtension(info.fileName());
    row.upstatus = 0;
    row.referbilltype = ownerKind;
    row.username = info.fileName();
    row.filename = NewStoredFileName(extension, fromCamera);
    row.filetype = fromCamera ? extension : extension.toLower();
    // The || binds before the ?:, so a camera file gets 1 whatever its extension.
    row.showflag = fromCamera || IsPictureExtension(extension) ? 1 : 0;
    row.defaultflag = row.showflag == 1;
    row.filesize = SizeText(info.size());
    row.filepath = info.absoluteFilePath();
    return row;
}

AttachmentRow CopiedRow(const AttachmentRow &row)
{
    AttachmentRow copy = row;
    copy.picfileid = 0;
    copy.opid = 0;
    copy.opdate.clear();
    copy.defaultflag = false;
    // State 0 makes the loop send the copy even when its source was already uploaded.
    copy.upstatus = 0;
    copy.byRefercode.clear();
    copy.byRefername.clear();
    // Its own stored file: deleting the source's row must not take the copy's file.
    copy.filename = NewStoredFileName(FileExtension(row.filename), true);
    return copy;
}

int StatusAfter(int oldStatus, SendOutcome outcome)
{
    switch (outcome) {
    case SendOutcome::Accepted: return 1;
    case SendOutcome::Refused: return 2;
    // A refused row (2) that gets no answer on the next try stays 2 and is sent again in a later
    // run.
    default: return oldStatus;
    }
}

int RunUploadLoop(const QList<AttachmentRow> &rows, const std::function<SendOutcome(const AttachmentRow &)> &send,
                  const UploadLoopCallbacks &callbacks)
{
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).upstatus != 1) {
            const SendOutcome outcome = send(rows.at(i));
            // Leaves before both callbacks: if row 2 of 5 is unreadable, the last step reported is
            // 2 and the row's state is not touched.
            if (outcome == SendOutcome::Unreadable)
                return i;
            if (callbacks.rowDone)
                callbacks.rowDone(i, outcome);
        }
        // Skipped rows count as steps too, so a full walk ends at the number of rows.
        if (callbacks.stepped)
            callbacks.stepped(i + 1);
    }
    return -1;
}

} // namespace attachments
