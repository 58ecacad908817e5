#pragma once

#include "coreui/GridColumn.h"
#include "coreui/GridGrouping.h"

#include <QAbstractProxyModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <functional>
#include <vector>

namespace core
{
class MemTable;
class MemTableModel;
} // namespace core

namespace coreui
{

// The items of an image-combo column: a stored value shown as an image and a text.
struct ImageComboItem {
    QVariant value;
    QIcon icon;
    QString text;
};

// Shows the configured columns of a memory table: the columns in configuration
// order with their captions, display formats and read-only flags, the number
// colours of the amount cells, and a sort of its own. The sort orders a vector
// of row positions by keys read straight from the table once, so sorting a
// large list costs one pass over the column and a std::stable_sort.
class ConfiguredGridModel : public QAbstractProxyModel
{
    Q_OBJECT
  public:
    explicit ConfiguredGridModel(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *source) override;
    core::MemTableModel *tableModel() const;
    core::MemTable *table() const;

    void setColumns(const QList<GridColumn> &columns);
    const QList<GridColumn> &columns() const { return m_columns; }
    // The table's field of a grid column, or -1 when the table has no such field.
    int sourceField(int column) const;
    // The grid column that shows a field, or -1.
    int columnOfField(const QString &field) const;

    void setImageComboItems(int column, const QList<ImageComboItem> &items);
    QList<ImageComboItem> imageComboItems(int column) const { return m_imageCombos.value(column); }
    // Whether cells get the colours and bold font of the amount columns.
    void setAmountCellColours(bool on) { m_amountColours = on; }
    // A window's own look of data cells: asked for Qt::ForegroundRole,
    // Qt::BackgroundRole and Qt::FontRole with the table row and the grid
    // column; an invalid answer leaves the cell's usual look.
    using CellStyle = std::function<QVariant(int tableRow, int column, int role)>;
    void setCellStyle(CellStyle style) { m_cellStyle = std::move(style); }

    // QAbstractProxyModel
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // -1 when the rows stand in the table's order.
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // Back to the table's order.
    void clearSort();

    // The raw value of a grid cell.
    QVariant rawValue(int row, int column) const;
    // The text a grid cell shows.
    QString displayText(int row, int column) const;
    // The table row shown at a grid row.
    int tableRow(int row) const;
    // The grid row that shows a table row.
    int gridRow(int tableRow) const;

    // The footer text of a column: its summary in its display format, or its
    // fixed text; empty without a summary.
    QString footerText(int column) const;
    // The summary value of a column over all rows (invalid for no summary).
    QVariant summaryValue(int column, SummaryKind kind) const;

    // The number colours of amount cells (0x00BBGGRR of the session).
    static QColor ColourFromValue(quint32 bgr);

    // Grouping: the rows are grouped by the columns whose groupIndex is set
    // (setColumns), or by these grid columns in level order (empty: none).
    // Each group shows a head row with its value and, while expanded, its rows
    // and a foot row with its subtotals and "小计" label.
    void setGroupColumns(const QList<int> &columns);
    QList<int> groupColumns() const { return m_grouping.groupColumns(); }
    bool isGrouped() const { return m_grouping.isActive(); }
    const GridGrouping &grouping() const { return m_grouping; }
    // What a grid row shows.
    GridRowRef rowRef(int row) const;
    GridRowKind rowKind(int row) const { return rowRef(row).kind; }
    // Expands or collapses the group whose head or foot is at `row`.
    void setGroupExpanded(int row, bool expanded);
    bool isGroupExpanded(int row) const;
    void setAllGroupsExpanded(bool expanded);
    // The text of a group's head: the column caption and the group's value.
    QString groupHeaderText(int row) const;
    QString groupText(int group) const;
    // The value and text of a cell of any row: a data row's table value, a
    // group row's total or label.
    QVariant rowValue(const GridRowRef &row, int column) const;
    QString rowText(const GridRowRef &row, int column) const;
    // The rows as an export writes them: every row with its group rows, rows
    // of collapsed groups marked hidden; or only the given grid rows.
    std::vector<GridRowRef> exportRows() const;
    std::vector<GridRowRef> exportRows(const QList<int> &gridRows) const;
    // The value and the text of a table row's cell.
    QVariant tableValue(int tableRow, int column) const;
    QString tableText(int tableRow, int column) const;

  private:
    void regroup();
    QVariant groupRowData(const GridRowRef &row, int column, int role) const;
    void rebuildMapping();
    void sourceReset();
    void sourceRowsAboutToBeInserted(const QModelIndex &, int first, int last);
    void sourceRowsInserted();
    // Back to the table's own order, without telling the views.
    void dropSortOrder();
    void sourceRowsAboutToBeRemoved(const QModelIndex &, int first, int last);
    void sourceRowsRemoved();
    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);

    QList<GridColumn> m_columns;
    std::vector<int> m_fieldOf; // grid column -> table field
    std::vector<int> m_order;   // grid row -> table row (empty: same order)
    std::vector<int> m_inverse; // table row -> grid row
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_amountColours = true;
    CellStyle m_cellStyle;
    bool m_pendingReset = false;
    QHash<int, QList<ImageComboItem>> m_imageCombos;
    GridGrouping m_grouping;
};

} // namespace coreui
