#pragma once

#include "core/MemTable.h"

#include <QAbstractTableModel>

namespace core
{

// Shows a memory table to a view: one column per field, captions from the field
// captions, the table's shown rows in order. Follows the table's changes through
// its listener; a take-over of the table is a model reset. Lives on the UI thread
// with the table it shows.
class MemTableModel : public QAbstractTableModel, private MemTableListener
{
    Q_OBJECT
  public:
    explicit MemTableModel(MemTable *table = nullptr, QObject *parent = nullptr);
    ~MemTableModel() override;

    MemTable *table() const { return m_table; }
    void setTable(MemTable *table);

    // Editable (the default): cells of fields without the ReadOnly attribute take
    // edits. setData on a row the table already edits writes into its edit buffer;
    // on any other row it posts the pending edit, edits, writes and posts.
    void setEditable(bool editable) { m_editable = editable; }
    bool isEditable() const { return m_editable; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // DisplayRole: dates "yyyy-MM-dd", date-times "yyyy-MM-dd hh:mm:ss", times
    // "hh:mm:ss", other values as stored; EditRole: the stored value.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The text a cell shows (DisplayRole as text).
    static QString DisplayText(const QVariant &value, FieldKind kind);

  private:
    void tableAboutToBeReset() override;
    void tableReset() override;
    void rowsAboutToBeInserted(int first, int last) override;
    void rowsInserted(int first, int last) override;
    void rowsAboutToBeRemoved(int first, int last) override;
    void rowsRemoved(int first, int last) override;
    void rowChanged(int row) override;
    void tableDestroyed() override;

    MemTable *m_table = nullptr;
    bool m_editable = true;
    bool m_resetting = false;
};

} // namespace core
