#pragma once

#include "attachments/AttachmentRecord.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>

#include <functional>
#include <optional>

namespace attachments {

// The rows an upload window prepares (the attachment editor, the picture
// import): one attachment per row with its upload state. The grid shows
// 状态, 默认, 名称, 备注, 类型, 大小, 路径, 保密; the check columns and the texts
// 名称 and 备注 are edited in place while the rows may change.
class UploadRowModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { StatusColumn, DefaultColumn, NameColumn, RemarkColumn, TypeColumn, SizeColumn, PathColumn,
                  SecretColumn, ColumnCount };

    explicit UploadRowModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const QList<AttachmentRow> &rows() const { return m_rows; }
    const AttachmentRow &row(int index) const { return m_rows.at(index); }
    void setRows(const QList<AttachmentRow> &rows);
    void appendRow(const AttachmentRow &row);
    void removeRowAt(int index);
    // Removes every row not yet uploaded; uploaded rows stay.
    void removeNotUploaded();
    void setUploadStatus(int index, int status);
    // The icons of the states 0, 1 and 2.
    void setStatusIcons(const QList<QIcon> &icons);
    // Rows may be edited (false while an upload runs).
    void setEditable(bool editable) { m_editable = editable; }

private:
    QList<AttachmentRow> m_rows;
    QList<QIcon> m_statusIcons;
    bool m_editable = true;
};

// A new row for a file on disk (picked or captured): its display name, a new
// stored name, the type and size texts and, for pictures, the picture and
// default marks. Nothing when the file is missing or too large.
// fromCamera: the stored name and type keep the extension's letter case and
// the row is always a picture.
std::optional<AttachmentRow> NewFileRow(const QString &path, int ownerKind, bool fromCamera = false);

// A copy of a row that gets a new stored name of its own: a delete of either
// row never takes the other's file.
AttachmentRow CopiedRow(const AttachmentRow &row);

// The outcome of sending one row.
enum class SendOutcome {
    NotSent,    // nothing to send (a missing file): the row keeps its state
    Accepted,   // state 1
    Refused,    // state 2
    NoAnswer,   // no envelope: the row keeps its state
    Unreadable, // the file exists but cannot be read: the walk ends
};

// The upload loop: walks a snapshot of the rows in order, skips uploaded
// rows, sends each other one through `send` and reports each outcome (row
// index, outcome) and each step. Returns the index of the row whose file could
// not be read, or -1 when the walk reached the end. Runs on a worker; the
// callbacks hand their changes to the UI thread.
struct UploadLoopCallbacks
{
    std::function<void(int row, SendOutcome outcome)> rowDone;
    std::function<void(int done)> stepped;
};
int RunUploadLoop(const QList<AttachmentRow> &rows, const std::function<SendOutcome(const AttachmentRow &)> &send,
                  const UploadLoopCallbacks &callbacks);

// The state a row takes after an outcome (its old state when nothing changes).
int StatusAfter(int oldStatus, SendOutcome outcome);

} // namespace attachments
