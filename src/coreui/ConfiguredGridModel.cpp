/*
 * Presents a memory table as a flat grid whose columns come from configuration, with optional
 * sorting and grouping laid over it. A cell request goes from the grid row to a table row (through
 * the grouping, the sort order or unchanged) and from the column to a table field, and the value
 * found there becomes text, colour, icon or check state. The sort order, its inverse and the
 * grouping are shared by these lookups and must change together, inside a reset, layout or row
 * signal pair. Edits go straight to the source model, whose own signals then bring the change back
 * to the views. Group rows have no source row, so they take a separate path for their text and
 * look.
 */
#include "coreui/ConfiguredGridModel.h"

#include "core/ClientSession.h"
#include "core/MemTable.h"
#include "core/MemTableModel.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QPixmap>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>
#include <optional>

namespace coreui
{

namespace
{

// Decides right alignment and number formatting. Sorting asks IsOrderedByNumber instead, so a
// change here leaves the order of rows as it is.
bool isNumberKind(core::FieldKind k)
{
    return core::IsIntegerKind(k) || core::IsFloatKind(k);
}

// The numeric columns whose zero is drawn grey.
const QSet<QString> &zeroGreyFields()
{
    // Built at the first call and shared afterwards. The names must be in lower case, because
    // data() lowers the column's field name before it looks here.
    static const QSet<QString> fields = [] {
        QSet<QString> s{QStringLiteral("qty"),           QStringLiteral("price"),
                        QStringLiteral("costprice"),     QStringLiteral("amt"),
                        QStringLiteral("costamt"),       QStringLiteral("profit"),
                        QStringLiteral("barcodecnt"),    QStringLiteral("startqty"),
                        QStringLiteral("endqty"),        QStringLiteral("gtrate"),
                        QStringLiteral("dfrate"),        QStringLiteral("by_t_amt"),
                        QStringLiteral("by_xm_amt"),     QStringLiteral("by_bj_amt"),
                        QStringLiteral("by_zn_amt"),     QStringLiteral("by_dk_amt"),
                        QStringLiteral("by_yh_amt"),     QStringLiteral("by_ys_amt"),
                        QStringLiteral("by_ss_amt"),     QStringLiteral("yjamt"),
                        QStringLiteral("ysamt"),         QStringLiteral("qkamt"),
                        QStringLiteral("_smsqty"),       QStringLiteral("marea"),
                        QStringLiteral("by_marea"),      QStringLiteral("by_yjamt"),
                        QStringLiteral("by_totalamt"),   QStringLiteral("d_t_fuserdef1"),
                        QStringLiteral("d_t_fuserdef2"), QStringLiteral("d_t_fuserdef3")};
        // Adds fuserdef1 to fuserdef6.
        for (int i = 1; i <= 6; ++i)
            s.insert(QStringLiteral("fuserdef") + QString::number(i));
        return s;
    }();
    return fields;
}

} // namespace

ConfiguredGridModel::ConfiguredGridModel(QObject *parent) : QAbstractProxyModel(parent) {}

// The lowest byte is red and the third is blue, the reverse of the usual RGB order: 0x0000FF gives
// pure red (255, 0, 0) and 0xFF8000 gives (0, 128, 255).
QColor ConfiguredGridModel::ColourFromValue(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// The old source is disconnected first, or its later signals would still open and close resets
// here. Each "about to" signal is paired with its finishing signal, and both halves must stay
// connected, since the first begins a model change that the second ends.
void ConfiguredGridModel::setSourceModel(QAbstractItemModel *source)
{
    beginResetModel();
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this]() { beginResetModel(); });
        connect(source, &QAbstractItemModel::modelReset, this, &ConfiguredGridModel::sourceReset);
        connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                &ConfiguredGridModel::sourceRowsAboutToBeInserted);
        connect(source, &QAbstractItemModel::rowsInserted, this, &ConfiguredGridModel::sourceRowsInserted);
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                &ConfiguredGridModel::sourceRowsAboutToBeRemoved);
        connect(source, &QAbstractItemModel::rowsRemoved, this, &ConfiguredGridModel::sourceRowsRemoved);
        connect(source, &QAbstractItemModel::dataChanged, this, &ConfiguredGridModel::sourceDataChanged);
    }
    dropSortOrder();
    rebuildMapping();
    endResetModel();
}

// Null when there is no source or it is of another type. Then table() is null as well and the
// cells come out empty, though rowCount() still counts the source's rows.
core::MemTableModel *ConfiguredGridModel::tableModel() const
{
    return qobject_cast<core::MemTableModel *>(sourceModel());
}

core::MemTable *ConfiguredGridModel::table() const
{
    auto *m = tableModel();
    return m ? m->table() : nullptr;
}

// Image combo items and the sort column are kept by column number, which means nothing once the
// columns change, so both are dropped. Callers must set the combo items again after this call. The
// mapping has to be rebuilt before regroup(), which hands it to the grouping.
void ConfiguredGridModel::setColumns(const QList<GridColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    m_imageCombos.clear();
    dropSortOrder();
    rebuildMapping();
    regroup();
    endResetModel();
}

void ConfiguredGridModel::setGroupColumns(const QList<int> &columns)
{
    beginResetModel();
    // indexOf gives the level, or -1 for a column that is not in the list, which means ungrouped.
    // With columns {3, 1}, column 3 becomes level 0, column 1 level 1, and the others -1.
    for (int c = 0; c < m_columns.size(); ++c)
        m_columns[c].groupIndex = int(columns.indexOf(c));
    regroup();
    endResetModel();
}

// Rebuilds the groups from the columns' groupIndex values and the present sort order, so it must
// run after the mapping and the order are up to date. Without a table or a grouped column the
// grouping is cleared, and the row lookups go back to the plain or sorted list.
void ConfiguredGridModel::regroup()
{
    const core::MemTable *t = table();
    QList<std::pair<int, int>> levels; // (groupIndex, column)
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].groupIndex >= 0)
            levels.append({m_columns[c].groupIndex, c});
    if (!t || levels.isEmpty()) {
        m_grouping.clear();
        return;
    }
    // Pairs compare by groupIndex first and then by column, so two columns with the same level
    // fall in column order.
    std::stable_sort(levels.begin(), levels.end());
    QList<int> columns;
    for (const auto &level : levels)
        columns.append(level.second);
    m_grouping.build(*t, m_columns, m_fieldOf, columns, m_order, m_sortColumn,
                     m_sortOrder == Qt::DescendingOrder);
}

// Tells what stands at a grid row. In a grouped grid that is an entry of the shown rows, whose ref
// is a table row for data and a group number for head and footer. Without groups every row is data
// and its number is its position from 1.
GridRowRef ConfiguredGridModel::rowRef(int row) const
{
    if (m_grouping.isActive()) {
        const auto &shown = m_grouping.shownRows();
        return row >= 0 && row < int(shown.size()) ? shown[row] : GridRowRef{};
    }
    return {GridRowKind::Data, tableRow(row), 0, false, row + 1};
}

// Works on a head or a footer row of a group; data rows and a group already in the wanted state
// are left alone. Row signals are used instead of a reset, so the views keep their selection and
// scroll position.
void ConfiguredGridModel::setGroupExpanded(int row, bool expanded)
{
    const GridRowRef ref = rowRef(row);
    if (ref.kind == GridRowKind::Data || m_grouping.group(ref.ref).expanded == expanded)
        return;
    // The group's head stays where it is; its content comes or goes below it.
    int head = row;
    // From a footer, walks up to the head row of the same group, since the rows that come or go
    // are counted from the head. Heads of nested groups are passed over because their ref differs.
    if (ref.kind == GridRowKind::GroupFooter) {
        const auto &shown = m_grouping.shownRows();
        while (head > 0 && !(shown[head].kind == GridRowKind::GroupHeader && shown[head].ref == ref.ref))
            --head;
    }
    const int before = rowCount();
    if (expanded) {
        // The change is tried on a copy, because beginInsertRows needs the count of new rows while
        // the model still reports the old ones. With the head at row 4 and the shown rows growing
        // from 10 to 13, rows 5 to 7 are announced, and then the copy replaces the grouping.
        GridGrouping grown = m_grouping;
        grown.setExpanded(ref.ref, true);
        const int added = int(grown.shownRows().size()) - before;
        beginInsertRows(QModelIndex(), head + 1, head + added);
        m_grouping = std::move(grown);
        endInsertRows();
    } else {
        GridGrouping shrunk = m_grouping;
        shrunk.setExpanded(ref.ref, false);
        // The same steps the other way: from 13 shown rows to 10 with the head at row 4, rows 5 to
        // 7 are announced as going while they can still be read.
        const int removed = before - int(shrunk.shownRows().size());
        beginRemoveRows(QModelIndex(), head + 1, head + removed);
        m_grouping = std::move(shrunk);
        endRemoveRows();
    }
}

bool ConfiguredGridModel::isGroupExpanded(int row) const
{
    const GridRowRef ref = rowRef(row);
    return ref.kind != GridRowKind::Data && m_grouping.group(ref.ref).expanded;
}

// Rows may come or go in many places at once, so this is one reset and not a row signal for each
// group. A reset drops the views' selection and current row.
void ConfiguredGridModel::setAllGroupsExpanded(bool expanded)
{
    if (!m_grouping.isActive())
        return;
    beginResetModel();
    m_grouping.setAllExpanded(expanded);
    endResetModel();
}

QString ConfiguredGridModel::groupHeaderText(int row) const
{
    const GridRowRef ref = rowRef(row);
    return ref.kind == GridRowKind::Data ? QString() : groupText(ref.ref);
}

// The group's value is read from its first table row and formatted like a data cell of that
// column, so the caption matches what the cells show.
QString ConfiguredGridModel::groupText(int group) const
{
    if (group < 0 || group >= m_grouping.groupCount())
        return {};
    const GridGrouping::Group &g = m_grouping.group(group);
    return m_columns[g.column].caption + QStringLiteral(" : ") + tableText(g.firstRow, g.column);
}

// For a data row this is the table's value. For a group row the column's fixed footer text comes
// first, and otherwise a total, given just in the kind of row where the column's summary is
// placed; elsewhere the result is an invalid value.
QVariant ConfiguredGridModel::rowValue(const GridRowRef &row, int column) const
{
    if (row.kind == GridRowKind::Data)
        return tableValue(row.ref, column);
    if (column < 0 || column >= m_columns.size() || row.ref < 0 || row.ref >= m_grouping.groupCount())
        return {};
    if (row.kind == GridRowKind::GroupFooter && !m_columns[column].groupFooterText.isEmpty())
        return m_columns[column].groupFooterText;
    if (GroupSummaryOf(m_columns[column]).row != row.kind)
        return {};
    const auto &totals = m_grouping.group(row.ref).totals;
    return column < int(totals.size()) ? totals[column] : QVariant();
}

QString ConfiguredGridModel::rowText(const GridRowRef &row, int column) const
{
    if (row.kind == GridRowKind::Data)
        return tableText(row.ref, column);
    const QVariant v = rowValue(row, column);
    // A string, such as the fixed footer text, is complete and must not go through the number
    // formatting of SummaryText.
    if (v.metaType().id() == QMetaType::QString)
        return v.toString();
    return SummaryText(m_columns[column], GroupSummaryOf(m_columns[column]).kind, v);
}

std::vector<GridRowRef> ConfiguredGridModel::exportRows() const
{
    // A grouped export takes the grouping's allRows() and not the shownRows() the view walks.
    // Without groups the rows go out in the sorted order on the screen.
    if (m_grouping.isActive())
        return m_grouping.allRows();
    std::vector<GridRowRef> rows;
    const int n = rowCount();
    rows.reserve(n);
    for (int r = 0; r < n; ++r)
        rows.push_back(rowRef(r));
    return rows;
}

// Keeps the order and any duplicates of the given list and skips row numbers outside the grid.
// Group rows are passed on as they are, so the caller must look at each row's kind.
std::vector<GridRowRef> ConfiguredGridModel::exportRows(const QList<int> &gridRows) const
{
    std::vector<GridRowRef> rows;
    rows.reserve(gridRows.size());
    for (int r : gridRows)
        if (r >= 0 && r < rowCount())
            rows.push_back(rowRef(r));
    return rows;
}

// Looks up each column's table field once, so that cells need no search by name. It must run again
// whenever the columns or the table's fields change. A column without a field, or a model without
// a table, gets -1, which the readers treat as empty.
void ConfiguredGridModel::rebuildMapping()
{
    m_fieldOf.assign(m_columns.size(), -1);
    const core::MemTable *t = table();
    if (!t)
        return;
    for (int i = 0; i < m_columns.size(); ++i)
        m_fieldOf[i] = t->fieldIndex(m_columns[i].field);
}

int ConfiguredGridModel::sourceField(int column) const
{
    return column >= 0 && column < int(m_fieldOf.size()) ? m_fieldOf[column] : -1;
}

// The first match wins when several columns show the same field.
int ConfiguredGridModel::columnOfField(const QString &field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Texts and icons both come from these items, so the whole column is announced as changed. With no
// rows there is no valid index to announce.
void ConfiguredGridModel::setImageComboItems(int column, const QList<ImageComboItem> &items)
{
    m_imageCombos.insert(column, items);
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, column), index(rowCount() - 1, column));
}

// Gives -1 for a group row, and for a row outside a sorted list. An unsorted, ungrouped grid
// returns the number unchecked, so the caller or a later step such as tableValue() must check the
// range.
int ConfiguredGridModel::tableRow(int row) const
{
    if (m_grouping.isActive()) {
        const GridRowRef ref = rowRef(row);
        return ref.kind == GridRowKind::Data ? ref.ref : -1;
    }
    if (m_order.empty())
        return row;
    return row >= 0 && row < int(m_order.size()) ? m_order[row] : -1;
}

// The inverse of tableRow(). The three cases must be tested in the same order there and here, or
// the two directions would disagree.
int ConfiguredGridModel::gridRow(int tableRow) const
{
    if (m_grouping.isActive())
        return m_grouping.shownRowOf(tableRow);
    if (m_order.empty())
        return tableRow;
    return tableRow >= 0 && tableRow < int(m_inverse.size()) ? m_inverse[tableRow] : -1;
}

// Invalid for group rows and for columns without a field. setData() and flags() rely on this to
// refuse edits there.
QModelIndex ConfiguredGridModel::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel())
        return {};
    const int field = sourceField(proxyIndex.column());
    const int row = tableRow(proxyIndex.row());
    if (field < 0 || row < 0)
        return {};
    return sourceModel()->index(row, field);
}

// A field shown by several columns maps to the first of them. When gridRow() gives -1, index()
// turns it into an invalid index.
QModelIndex ConfiguredGridModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    const int row = gridRow(sourceIndex.row());
    for (int c = 0; c < int(m_fieldOf.size()); ++c)
        if (m_fieldOf[c] == sourceIndex.column())
            return index(row, c);
    return {};
}

QModelIndex ConfiguredGridModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex ConfiguredGridModel::parent(const QModelIndex &) const
{
    return {};
}

// Sorting only reorders, so the source's count holds for a sorted grid too. Grouping adds head and
// footer rows and hides collapsed ones, hence its own count.
int ConfiguredGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !sourceModel())
        return 0;
    if (m_grouping.isActive())
        return int(m_grouping.shownRows().size());
    return sourceModel()->rowCount();
}

int ConfiguredGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ConfiguredGridModel::rawValue(int row, int column) const
{
    return tableValue(tableRow(row), column);
}

// Takes a table row, unlike rawValue(), which takes a grid row. The range checks here catch the -1
// that the row and column lookups give.
QVariant ConfiguredGridModel::tableValue(int trow, int column) const
{
    const core::MemTable *t = table();
    const int field = sourceField(column);
    if (!t || field < 0 || trow < 0 || trow >= t->rowCount())
        return {};
    return t->value(trow, field);
}

QString ConfiguredGridModel::displayText(int row, int column) const
{
    return tableText(tableRow(row), column);
}

// The text of a data cell, also used for group captions and exported rows. An empty or null value
// gives no text, whatever the column's format.
QString ConfiguredGridModel::tableText(int trow, int column) const
{
    if (column < 0 || column >= m_columns.size())
        return {};
    const GridColumn &col = m_columns[column];
    const QVariant v = tableValue(trow, column);
    if (!v.isValid() || v.isNull())
        return {};
    const core::MemTable *t = table();
    // A valid value above means that the table and the field exist, so neither needs another check
    // here.
    const core::FieldKind kind = t->field(sourceField(column)).kind;
    switch (EditorKind(col.kind)) {
    case EditorKind::ImageComboBox: {
        const auto items = m_imageCombos.value(column);
        // Values are compared as text, so a number 1 in the table matches an item whose value is
        // the string "1". A value with no item shows as itself.
        for (const auto &item : items)
            if (item.value.toString() == v.toString())
                return item.text;
        return v.toString();
    }
    case EditorKind::CheckBox:
    case EditorKind::Image:
        // These cells have no text: data() gives their content through the check state and
        // decoration roles.
        return {};
    case EditorKind::Currency:
    case EditorKind::Calc:
    case EditorKind::Date:
        // Without a display format the cell drops to the field kind's standard text at the end.
        if (!col.displayFormat.isEmpty()) {
            if (isNumberKind(kind))
                return FormatFloat(col.displayFormat, v.toDouble());
            return FormatDisplayValue(v, col.displayFormat);
        }
        break;
    default:
        break;
    }
    return core::MemTableModel::DisplayText(v, kind);
}

QVariant ConfiguredGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= m_columns.size())
        return {};
    const GridColumn &col = m_columns[index.column()];
    const core::MemTable *t = table();
    const int field = sourceField(index.column());
    if (!t || field < 0)
        return {};
    // Group rows must branch off before the code below, which takes the row for a table row.
    if (m_grouping.isActive()) {
        const GridRowRef ref = rowRef(index.row());
        if (ref.kind != GridRowKind::Data)
            return groupRowData(ref, index.column(), role);
    }
    // The style hook is given the table row, so its answer follows the row through sorting and
    // grouping. It comes before the built-in colours, including the red bold columns; an invalid
    // answer leaves the look to them.
    if (m_cellStyle && (role == Qt::ForegroundRole || role == Qt::BackgroundRole || role == Qt::FontRole)) {
        const QVariant look = m_cellStyle(tableRow(index.row()), index.column(), role);
        if (look.isValid())
            return look;
    }
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.row(), index.column());
    case Qt::EditRole:
        return rawValue(index.row(), index.column());
    case Qt::CheckStateRole:
        if (EditorKind(col.kind) == EditorKind::CheckBox) {
            const QVariant v = rawValue(index.row(), index.column());
            // A box is on for a true boolean or any non-zero integer. A null reads as 0 and shows
            // unchecked.
            const bool on = v.metaType().id() == QMetaType::Bool ? v.toBool() : v.toInt() != 0;
            return on ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    case Qt::DecorationRole:
        if (EditorKind(col.kind) == EditorKind::ImageComboBox) {
            const QVariant v = rawValue(index.row(), index.column());
            for (const auto &item : m_imageCombos.value(index.column()))
                if (item.value.toString() == v.toString())
                    return item.icon;
        } else if (EditorKind(col.kind) == EditorKind::Image) {
            // The picture is decoded from the table's bytes at each request; bytes that are no
            // readable picture leave the cell without one.
            QPixmap pixmap;
            if (pixmap.loadFromData(rawValue(index.row(), index.column()).toByteArray()))
                return pixmap;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (isNumberKind(t->field(field).kind))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
    case Qt::FontRole: {
        if (col.redBold) {
            if (role == Qt::ForegroundRole)
                return QColor(0xFF, 0x00, 0x00);
            QFont font;
            font.setBold(true);
            return font;
        }
        if (!m_amountColours)
            return {};
        const QString f = col.field.toLower();
        const QVariant raw = rawValue(index.row(), index.column());
        // The test for zero below is made on text: a floating-point 0.0 reads "0", but a string
        // "0.00" does not. A null gives an empty text and so counts as not zero.
        const QString v = raw.isNull() ? QString() : raw.toString();
        const auto &s = core::Session();
        if (v != QLatin1String("0")) {
            std::optional<quint32> colour;
            if (f == QLatin1String("qty"))
                colour = s.QtyColor;
            else if (f == QLatin1String("price"))
                colour = s.PriceColor;
            else if (f == QLatin1String("costprice"))
                colour = s.CostPriceColor;
            else if (f == QLatin1String("amt"))
                colour = s.AmtColor;
            // Non-zero cells of other fields keep the view's default colour and font.
            if (!colour)
                return {};
            if (role == Qt::ForegroundRole)
                return ColourFromValue(*colour);
            QFont font;
            font.setBold(true);
            return font;
        }
        // Zeros are grey and keep the normal weight: the font role falls through to an empty
        // answer.
        if (zeroGreyFields().contains(f) && role == Qt::ForegroundRole)
            return QColor(0x80, 0x80, 0x80);
        return {};
    }
    default:
        return {};
    }
}

// The look of head and footer rows. Totals go to the right like the numbers above them, and fixed
// texts or empty cells to the left.
QVariant ConfiguredGridModel::groupRowData(const GridRowRef &row, int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return rowText(row, column);
    case Qt::EditRole:
        return rowValue(row, column);
    case Qt::TextAlignmentRole: {
        const QVariant v = rowValue(row, column);
        const bool text = !v.isValid() || v.metaType().id() == QMetaType::QString;
        return int((text ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    }
    case Qt::FontRole: {
        QFont font;
        font.setBold(true);
        return font;
    }
    case Qt::ForegroundRole:
        return row.kind == GridRowKind::GroupFooter ? QColor(0x80, 0x00, 0x00) : QColor(Qt::black);
    case Qt::BackgroundRole:
        return row.kind == GridRowKind::GroupHeader ? QColor(0xE4, 0xE8, 0xF0) : QColor(0xF4, 0xF4, 0xEC);
    default:
        return {};
    }
}

// Writes to the source and keeps nothing here; the grid is refreshed when the source reports the
// change. Group rows and columns without a field return false.
bool ConfiguredGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !sourceModel())
        return false;
    const QModelIndex src = mapToSource(index);
    if (!src.isValid())
        return false;
    if (role == Qt::CheckStateRole) {
        // A box is stored as 1 or 0. A partly checked state counts as not checked.
        const bool on = value.toInt() == Qt::Checked;
        return sourceModel()->setData(src, on ? 1 : 0, Qt::EditRole);
    }
    return sourceModel()->setData(src, value, Qt::EditRole);
}

QVariant ConfiguredGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // The indicator column: the row's position among the data rows, from 1.
        if (role == Qt::DisplayRole) {
            // The number comes from the row reference and not from the section, because group rows
            // take up sections too but show no number.
            const GridRowRef ref = rowRef(section);
            return ref.kind == GridRowKind::Data ? QVariant(ref.number) : QVariant();
        }
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }
    if (section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[section].caption;
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

// Group rows can be selected but not edited. A data cell is editable when both the column's
// configuration and the source allow it.
Qt::ItemFlags ConfiguredGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (rowKind(index.row()) != GridRowKind::Data)
        return f;
    const GridColumn &col = m_columns[index.column()];
    const QModelIndex src = mapToSource(index);
    const bool editable = !col.readOnly && src.isValid() && (sourceModel()->flags(src) & Qt::ItemIsEditable);
    if (editable) {
        // A check box column is made checkable and not editable, so that a click flips the box and
        // no editor opens over it.
        if (EditorKind(col.kind) == EditorKind::CheckBox)
            f |= Qt::ItemIsUserCheckable;
        else
            f |= Qt::ItemIsEditable;
    }
    return f;
}

// An empty m_order means the table's own order. The caller must wrap this in a reset or layout
// change and call regroup() if groups may be active.
void ConfiguredGridModel::dropSortOrder()
{
    m_order.clear();
    m_inverse.clear();
    m_sortColumn = -1;
}

void ConfiguredGridModel::clearSort()
{
    // Both are tested because sorting an empty table leaves m_order empty while the sort column is
    // set.
    if (m_order.empty() && m_sortColumn < 0)
        return;
    Q_EMIT layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    QList<int> tableRows;
    for (const QModelIndex &i : before)
        tableRows.append(tableRow(i.row()));
    dropSortOrder();
    regroup();
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i)
        after.append(index(tableRows[i], before[i].column()));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
}

// Sorts row numbers and leaves the table itself untouched. A column outside the grid, such as the
// -1 Qt uses for no sorting, removes the sort; a column without a field keeps the present order.
// Stable sorting leaves rows with equal keys in table order in both directions.
void ConfiguredGridModel::sort(int column, Qt::SortOrder order)
{
    const core::MemTable *t = table();
    if (column < 0 || column >= m_columns.size() || !t) {
        clearSort();
        return;
    }
    const int field = sourceField(column);
    if (field < 0)
        return;
    const int n = t->rowCount();
    std::vector<int> rows(n);
    for (int i = 0; i < n; ++i)
        rows[i] = i;
    const core::FieldKind kind = t->field(field).kind;
    const bool desc = order == Qt::DescendingOrder;
    // Nulls sort first ascending, last descending.
    if (IsOrderedByNumber(kind)) {
        // The keys are read from the table once per row, not at every comparison.
        std::vector<double> keys(n);
        std::vector<char> nulls(n);
        for (int i = 0; i < n; ++i) {
            nulls[i] = t->isNull(i, field);
            if (nulls[i])
                continue;
            keys[i] = OrderingNumber(*t, i, field);
        }
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            if (nulls[a] != nulls[b])
                return desc ? nulls[b] < nulls[a] : nulls[a] > nulls[b];
            if (nulls[a])
                return false;
            return desc ? keys[a] > keys[b] : keys[a] < keys[b];
        });
    } else {
        // Texts in the order of the Chinese collation (pinyin), as operators expect.
        // The keys of a long list are made in parallel chunks, one collator each.
        std::vector<std::optional<QCollatorSortKey>> keys(n);
        constexpr int kChunk = 8192;
        std::vector<int> chunks;
        for (int start = 0; start < n; start += kChunk)
            chunks.push_back(start);
        // For 20000 rows the chunks start at 0, 8192 and 16384, and the last ends at 20000. Each
        // thread writes just its own slots, so no lock is needed, and the call returns when all
        // are done. The collator is made inside the chunk because one QCollator must not be shared
        // between threads.
        QtConcurrent::blockingMap(chunks, [&](int start) {
            const QCollator collator = ChineseCollator();
            const int end = std::min(n, start + kChunk);
            for (int i = start; i < end; ++i)
                keys[i].emplace(collator.sortKey(t->text(i, field)));
        });
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            const int c = keys[a]->compare(*keys[b]);
            return desc ? c > 0 : c < 0;
        });
    }

    // Announced after the slow work but before any member changes, as the persistent indexes must
    // still be read in the old order.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // Selection and current row live in persistent indexes. Their table rows are noted now,
    // through the old order, and looked up again in the new one below.
    QList<int> tableRows;
    for (const QModelIndex &i : before)
        tableRows.append(tableRow(i.row()));
    m_order = std::move(rows);
    // With m_order {2, 0, 1}, grid row 0 shows table row 2, and m_inverse becomes {1, 2, 0}.
    m_inverse.assign(n, -1);
    for (int i = 0; i < n; ++i)
        m_inverse[m_order[i]] = i;
    m_sortColumn = column;
    m_sortOrder = order;
    // Must follow the new order and sort column, since the grouping is built from them, and come
    // before gridRow() is asked for the new places.
    regroup();
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i)
        after.append(index(gridRow(tableRows[i]), before[i].column()));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Taken over the whole table, so collapsed groups do not change the footer's sums.
QVariant ConfiguredGridModel::summaryValue(int column, SummaryKind kind) const
{
    const core::MemTable *t = table();
    return t ? SummaryOver(*t, sourceField(column), kind) : QVariant();
}

// A fixed text wins over a summary. A summary placed in a group row instead of the grid's footer
// gives nothing here.
QString ConfiguredGridModel::footerText(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return {};
    const GridColumn &col = m_columns[column];
    if (!col.footerText.isEmpty())
        return col.footerText;
    if (!col.footer || col.footerPosition != SummaryPosition::Footer)
        return {};
    return SummaryText(col, col.footerKind, summaryValue(column, col.footerKind));
}

// Ends the reset begun when the source announced its own. The new table content may have other
// fields, so the mapping is made again before the groups that use it.
void ConfiguredGridModel::sourceReset()
{
    dropSortOrder();
    rebuildMapping();
    regroup();
    endResetModel();
}

void ConfiguredGridModel::sourceRowsAboutToBeInserted(const QModelIndex &, int first, int last)
{
    // While sorted, a new row has no place among the sorted rows: the list
    // goes back to the table's order.
    m_pendingReset = !m_order.empty() || m_grouping.isActive();
    if (m_pendingReset)
        beginResetModel();
    else
        beginInsertRows(QModelIndex(), first, last);
}

void ConfiguredGridModel::sourceRowsInserted()
{
    // The old order has no entry for the new rows, so it is dropped and the groups are rebuilt
    // before the reset ends and views read again.
    if (m_pendingReset) {
        dropSortOrder();
        regroup();
        m_pendingReset = false;
        endResetModel();
    } else {
        endInsertRows();
    }
}

void ConfiguredGridModel::sourceRowsAboutToBeRemoved(const QModelIndex &, int first, int last)
{
    // A removal shifts the table rows that m_order and the groups refer to, so these cases need a
    // reset, as with an insertion.
    m_pendingReset = !m_order.empty() || m_grouping.isActive();
    if (m_pendingReset)
        beginResetModel();
    else
        beginRemoveRows(QModelIndex(), first, last);
}

void ConfiguredGridModel::sourceRowsRemoved()
{
    if (m_pendingReset) {
        dropSortOrder();
        regroup();
        m_pendingReset = false;
        endResetModel();
    } else {
        endRemoveRows();
    }
}

// Announces whole grid rows, not single cells. In a sorted grid without groups the row keeps its
// place even if the sorted value changed; the order is not worked out again.
void ConfiguredGridModel::sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (m_columns.isEmpty() || rowCount() == 0)
        return;
    const int last = int(m_columns.size()) - 1;
    if (m_grouping.isActive()) {
        // A changed value may move its row to another group and changes totals.
        beginResetModel();
        regroup();
        endResetModel();
        return;
    }
    if (m_order.empty()) {
        Q_EMIT dataChanged(index(topLeft.row(), 0), index(bottomRight.row(), last));
        return;
    }
    // Neighbouring table rows lie scattered in a sorted grid. Up to 65 changed rows are announced
    // one by one; from 66 on, a single signal for the whole grid replaces the many.
    if (bottomRight.row() - topLeft.row() > 64) {
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, last));
        return;
    }
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        const int g = gridRow(r);
        if (g >= 0)
            Q_EMIT dataChanged(index(g, 0), index(g, last));
    }
}

} // namespace coreui
