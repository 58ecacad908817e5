#pragma once

#include "coreui/GridColumn.h"

#include "core/MemTable.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QSet>
#include <QVariant>
#include <vector>

namespace coreui
{

// What a row of a grouped grid shows: a table row, the head of a group (its
// value and the totals placed there) or the foot of a group (its subtotals).
enum class GridRowKind : quint8 { Data, GroupHeader, GroupFooter };

// One row of a grid's list. `ref` is the table row of a data row and the group
// of a head or foot. `level` is the outline level: a group's head stands at
// the group's level, its rows and its foot one level deeper. `hidden` marks a
// row inside a collapsed group (only lists with every row carry such rows).
// `number` is a data row's position among the data rows, from 1.
struct GridRowRef {
    GridRowKind kind = GridRowKind::Data;
    int ref = -1;
    int level = 0;
    bool hidden = false;
    int number = 0;
};

// Whether a column kind orders by number (numbers, flags, dates and times)
// rather than by text, and the number a row orders by.
bool IsOrderedByNumber(core::FieldKind kind);
double OrderingNumber(const core::MemTable &table, int row, int field);
// The order operators expect of texts: the Chinese collation (pinyin),
// letter case ignored, digits by their numbers. Making a collator is costly:
// make one per pass.
QCollator ChineseCollator();
std::vector<QCollatorSortKey> TextSortKeys(const QCollator &collator, const QStringList &texts);

// The value of one summary over table rows (all rows when `rows` is null):
// count of non-null values, or sum, average, maximum, minimum of the numbers;
// invalid for no summary or no value.
QVariant SummaryOver(const core::MemTable &table, int field, SummaryKind kind, const int *rows = nullptr,
                     qsizetype count = -1);
// A summary value as a footer shows it: a count as a whole number, the rest in
// the column's display format.
QString SummaryText(const GridColumn &column, SummaryKind kind, const QVariant &value);

// Where a column's total within a group shows, and of which kind: a group
// total placed in the group footer (position 1) or in the group's head
// (position 0); a grid total placed in the group footer also shows in each
// group's foot.
struct GroupSummarySlot {
    SummaryKind kind = SummaryKind::None;
    GridRowKind row = GridRowKind::GroupFooter;
};
GroupSummarySlot GroupSummaryOf(const GridColumn &column);

// Groups the rows of a table by one or more columns, level after level, and
// keeps what a grouped grid shows: the groups with their totals and expanded
// state, and the list of shown rows. Building costs one pass over the rows per
// level plus a sort of the distinct values, so 100,000 rows group in a few
// milliseconds.
class GridGrouping
{
  public:
    struct Group {
        int level = 0;
        int parent = -1;
        int column = -1;   // the grid column grouped by
        int firstRow = -1; // a table row of the group (its value)
        int begin = 0;     // the group's table rows: rows()[begin, end)
        int end = 0;
        std::vector<int> children;
        bool expanded = true;
        QString path;                 // values from the top level down: the key of the expanded state
        std::vector<QVariant> totals; // per grid column; invalid where none
    };

    bool isActive() const { return !m_groupColumns.isEmpty(); }
    const QList<int> &groupColumns() const { return m_groupColumns; }

    // Groups `order` (the table rows in the grid's order; empty: the table's
    // order) by the grid columns in `groupColumns`. Groups stand in ascending
    // order of their values (nulls first; descending for the column the grid
    // is sorted by descending). Rows keep their order within a group. A group
    // collapsed before stays collapsed when it is there again.
    void build(const core::MemTable &table, const QList<GridColumn> &columns, const std::vector<int> &fieldOf,
               const QList<int> &groupColumns, const std::vector<int> &order, int sortColumn,
               bool sortDescending);
    void clear();

    int groupCount() const { return int(m_groups.size()); }
    const Group &group(int index) const { return m_groups[index]; }
    // The table rows in group order.
    const std::vector<int> &tableRows() const { return m_rows; }

    // The shown rows (collapsed groups show their head only).
    const std::vector<GridRowRef> &shownRows() const { return m_shown; }
    // Every row, as if all groups were expanded; rows of collapsed groups hidden.
    std::vector<GridRowRef> allRows() const;
    // The shown row of a table row, or -1 when it is inside a collapsed group.
    int shownRowOf(int tableRow) const;

    void setExpanded(int group, bool expanded);
    void setAllExpanded(bool expanded);

  private:
    // The values of one level's column ranked over the whole table.
    struct LevelKeys {
        std::vector<int> rankOfRow; // table row -> rank of its value
        QStringList texts;          // rank -> the value as text (the expanded state's key)
        std::vector<int> slot;      // scratch of groupLevel, -1 between calls
    };
    static LevelKeys levelKeys(const core::MemTable &table, int field, const QCollator &collator,
                               bool descending);
    void groupLevel(std::vector<LevelKeys> &levels, int level, int parent, int begin, int end);
    void computeTotals(const core::MemTable &table, const QList<GridColumn> &columns,
                       const std::vector<int> &fieldOf);
    void appendRows(std::vector<GridRowRef> &out, int group, bool hidden, bool all) const;
    void rebuildShown();

    QList<int> m_groupColumns;
    std::vector<Group> m_groups;
    std::vector<int> m_top;          // groups of level 0
    std::vector<int> m_rows;         // table rows in group order
    std::vector<GridRowRef> m_shown; // the shown list
    std::vector<int> m_shownOf;      // table row -> shown row (-1 hidden)
    QSet<QString> m_collapsed;       // paths of collapsed groups
};

} // namespace coreui
