/*
 * Shows a MemTable in Qt views by acting both as an item model and as the table's listener. Reads
 * go directly to the table, edits pass through its edit and post cycle, and the table's
 * notifications are turned into the matching Qt model signals. While a table reset is under way
 * the model reports itself empty, so views do not read a table in mid-change.
 */
#include "core/MemTableModel.h"

#include <QThread>

namespace core
{

namespace
{

// A table that a view shows changes only on the view's thread; a worker fills a
// table of its own and hands it over.
void CheckThread(const QObject *model)
{
    // Q_ASSERT_X vanishes when assertions are disabled, which is why the parameter is marked as
    // unused below.
    Q_ASSERT_X(QThread::currentThread() == model->thread(), "MemTableModel",
               "a shown memory table changed outside the UI thread");
    Q_UNUSED(model);
}

} // namespace

MemTableModel::MemTableModel(MemTable *table, QObject *parent) : QAbstractTableModel(parent)
{
    setTable(table);
}

MemTableModel::~MemTableModel()
{
    // The table holds a bare pointer to this listener, so the model must leave the list before it
    // goes.
    if (m_table)
        m_table->removeListener(this);
}

// Swaps the table inside a model reset, since no index into the old one has meaning for the new.
// Null is accepted and leaves an empty model; the table is not owned.
void MemTableModel::setTable(MemTable *table)
{
    if (table == m_table)
        return;
    beginResetModel();
    if (m_table)
        m_table->removeListener(this);
    m_table = table;
    if (m_table)
        m_table->addListener(this);
    endResetModel();
}

int MemTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a cell, and cells in a flat table have no children.
    if (parent.isValid() || !m_table || m_resetting)
        return 0;
    return m_table->rowCount();
}

int MemTableModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_table || m_resetting)
        return 0;
    return m_table->fieldCount();
}

QString MemTableModel::DisplayText(const QVariant &value, FieldKind kind)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (kind) {
    case FieldKind::Date:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case FieldKind::DateTime:
    case FieldKind::TimeStamp:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case FieldKind::Time:
        // A Time value may arrive in another form than QTime; that one is shown by its own string
        // conversion.
        if (value.metaType() == QMetaType::fromType<QTime>())
            return value.toTime().toString(QStringLiteral("hh:mm:ss"));
        return value.toString();
    case FieldKind::Single:
    case FieldKind::Double:
    case FieldKind::Extended:
    case FieldKind::Currency:
    case FieldKind::ShortDecimal:
    case FieldKind::LongDecimal:
        // Fifteen significant digits hide binary rounding noise: 0.30000000000000004 shows as 0.3.
        return QString::number(value.toDouble(), 'g', 15);
    case FieldKind::Bytes:
    case FieldKind::VarBytes:
    case FieldKind::Blob:
    case FieldKind::LargeBlob:
        // Two upper-case hex digits per byte, so the bytes 10 and 255 give "0AFF".
        return QString::fromLatin1(value.toByteArray().toHex().toUpper());
    default:
        return value.toString();
    }
}

QVariant MemTableModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes that lie beyond the table's present size.
    if (!m_table || m_resetting || !index.isValid() || index.row() >= m_table->rowCount() ||
        index.column() >= m_table->fieldCount())
        return {};
    if (role == Qt::EditRole)
        return m_table->value(index.row(), index.column());
    if (role != Qt::DisplayRole)
        return {};
    const FieldKind kind = m_table->field(index.column()).kind;
    const QVariant v = m_table->value(index.row(), index.column());
    // Only dates, times and bytes are turned into text here. Numbers and the remaining kinds keep
    // their type, leaving their formatting to the view.
    switch (kind) {
    case FieldKind::Date:
    case FieldKind::DateTime:
    case FieldKind::TimeStamp:
    case FieldKind::Time:
    case FieldKind::Bytes:
    case FieldKind::VarBytes:
    case FieldKind::Blob:
    case FieldKind::LargeBlob:
        return v.isValid() ? QVariant(DisplayText(v, kind)) : QVariant();
    default:
        return v;
    }
}

bool MemTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_table || role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int row = index.row();
    // If the row is already in edit or insert, the value just joins the open buffer and posting is
    // left to whoever opened it. Otherwise the single cell is a complete edit: move the cursor,
    // edit, set, post.
    const bool editingThisRow =
        m_table->currentRow() == row && m_table->state() != MemTable::EditState::Browse;
    if (editingThisRow)
        return m_table->setValue(index.column(), value);
    if (!m_table->setCurrentRow(row) || !m_table->edit())
        return false;
    if (!m_table->setValue(index.column(), value)) {
        // Closes the edit opened above, so a refused value does not leave the row in edit state.
        m_table->cancel();
        return false;
    }
    return m_table->post();
}

QVariant MemTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && m_table && !m_resetting && section >= 0 &&
        section < m_table->fieldCount() && role == Qt::DisplayRole)
        return m_table->field(section).displayCaption();
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags MemTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!m_table || !index.isValid() || index.column() >= m_table->fieldCount())
        return f;
    const FieldDef &field = m_table->field(index.column());
    // Editing needs the model's own switch, a field not marked read-only and a kind that can hold
    // a value.
    if (m_editable && !(field.attributes & FieldAttr::ReadOnly) && field.kind != FieldKind::None)
        f |= Qt::ItemIsEditable;
    return f;
}

void MemTableModel::tableAboutToBeReset()
{
    CheckThread(this);
    // Qt needs balanced begin and end calls, so repeated notices before tableReset() are folded
    // into one reset.
    if (m_resetting)
        return;
    beginResetModel();
    m_resetting = true;
}

void MemTableModel::tableReset()
{
    // Without a begun reset there is nothing to end.
    if (!m_resetting)
        return;
    m_resetting = false;
    endResetModel();
}

void MemTableModel::rowsAboutToBeInserted(int first, int last)
{
    CheckThread(this);
    // Must run before the table changes, as Qt requires; MemTable announces the insertion first
    // and calls rowsInserted once its rows are in place.
    beginInsertRows(QModelIndex(), first, last);
}

void MemTableModel::rowsInserted(int, int)
{
    endInsertRows();
}

void MemTableModel::rowsAboutToBeRemoved(int first, int last)
{
    CheckThread(this);
    // Sent while the rows still exist, so that Qt can adjust its persistent indexes.
    beginRemoveRows(QModelIndex(), first, last);
}

void MemTableModel::rowsRemoved(int, int)
{
    endRemoveRows();
}

void MemTableModel::rowChanged(int row)
{
    CheckThread(this);
    // Reports the whole row, since the notice names no column. With no fields the last column
    // would be -1.
    if (m_table && row >= 0 && m_table->fieldCount() > 0)
        emit dataChanged(index(row, 0), index(row, m_table->fieldCount() - 1));
}

void MemTableModel::tableDestroyed()
{
    beginResetModel();
    // Forgetting the pointer keeps the destructor and later reads from reaching a table that is
    // gone.
    m_table = nullptr;
    m_resetting = false;
    endResetModel();
}

} // namespace core
