/*
 * Sorts the table's row numbers into nested groups and flattens them into the list a grouped grid
 * shows. build ranks each group column over the whole table, then splits one shared row array
 * recursively, so a group is a [begin, end) range of m_rows and its children's ranges lie inside
 * it. Totals are taken from those ranges, and the shown list is derived last from the groups and
 * their expanded flags. Expanding or collapsing rebuilds only that list. The set of collapsed
 * paths outlives both build and clear, so a regrouped table finds its collapsed groups again.
 */
#include "coreui/GridGrouping.h"

#include "core/MemTable.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace coreui
{

namespace
{

// Stands before each level's value in a group's path, so the values "1", "23" and "12", "3" give
// different paths. A printable character could occur in the values themselves.
const QChar kPathSeparator(0x1F);

} // namespace

// Decides in levelKeys whether a column is ranked by OrderingNumber or by collated text; a kind
// not listed here falls to text.
bool IsOrderedByNumber(core::FieldKind kind)
{
    return core::IsIntegerKind(kind) || core::IsFloatKind(kind) || kind == core::FieldKind::Boolean ||
           kind == core::FieldKind::Date || kind == core::FieldKind::DateTime ||
           kind == core::FieldKind::TimeStamp || kind == core::FieldKind::Time;
}

// Dates count in days, times in milliseconds since midnight and timestamps in milliseconds since
// the epoch, so the results compare only within one column. Nulls are to be tested before the
// call, as levelKeys does.
double OrderingNumber(const core::MemTable &table, int row, int field)
{
    const core::FieldKind kind = table.field(field).kind;
    switch (kind) {
    case core::FieldKind::Date:
        return double(table.value(row, field).toDate().toJulianDay());
    case core::FieldKind::Time:
        return double(table.value(row, field).toTime().msecsSinceStartOfDay());
    case core::FieldKind::DateTime:
    case core::FieldKind::TimeStamp:
        return double(table.value(row, field).toDateTime().toMSecsSinceEpoch());
    default:
        return table.number(row, field);
    }
}

QCollator ChineseCollator()
{
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // By digit value "Item 2" comes before "Item 10"; compared character by character it would
    // come after.
    collator.setNumericMode(true);
    return collator;
}

// The result runs parallel to the texts: key i belongs to text i, which lets levelKeys index both
// by the same id.
std::vector<QCollatorSortKey> TextSortKeys(const QCollator &collator, const QStringList &texts)
{
    std::vector<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (const QString &t : texts)
        keys.push_back(collator.sortKey(t));
    return keys;
}

QVariant SummaryOver(const core::MemTable &table, int field, SummaryKind kind, const int *rows,
                     qsizetype count)
{
    if (field < 0 || field >= table.fieldCount() || kind == SummaryKind::None)
        return {};
    if (kind == SummaryKind::Count)
        return table.countValues(field, rows, count);
    const core::MemTable::ColumnNumbers n = table.columnNumbers(field, rows, count);
    switch (kind) {
    case SummaryKind::Sum:
        return n.sum;
    case SummaryKind::Average:
        // Without a counted value there is no average, and the test keeps the division from
        // running with zero.
        return n.count ? QVariant(n.sum / n.count) : QVariant();
    case SummaryKind::Max:
        return n.count ? QVariant(n.max) : QVariant();
    case SummaryKind::Min:
        return n.count ? QVariant(n.min) : QVariant();
    default:
        return {};
    }
}

QString SummaryText(const GridColumn &column, SummaryKind kind, const QVariant &value)
{
    if (!value.isValid())
        return {};
    if (kind == SummaryKind::Count)
        return QString::number(value.toInt());
    // 15 significant digits hide the binary rounding of a sum: 0.1 + 0.2 shows as 0.3, where 17
    // digits would show 0.30000000000000004.
    if (column.displayFormat.isEmpty())
        return QString::number(value.toDouble(), 'g', 15);
    return FormatFloat(column.displayFormat, value.toDouble());
}

// A column has at most one total per group. Its own group setting wins; the grid footer's setting
// is looked at only when that one is off or of kind None.
GroupSummarySlot GroupSummaryOf(const GridColumn &column)
{
    if (column.groupFooter && column.groupFooterKind != SummaryKind::None)
        return {column.groupFooterKind, column.groupFooterPosition == SummaryPosition::GroupFooter
                                            ? GridRowKind::GroupFooter
                                            : GridRowKind::GroupHeader};
    if (column.footer && column.footerPosition == SummaryPosition::GroupFooter)
        return {column.footerKind, GridRowKind::GroupFooter};
    return {};
}

// Leaves m_collapsed alone, so groups built later on the same paths come back collapsed.
void GridGrouping::clear()
{
    m_groupColumns.clear();
    m_groups.clear();
    m_top.clear();
    m_rows.clear();
    m_shown.clear();
    m_shownOf.clear();
}

// The steps build on one another: m_rows must be filled before groupLevel reorders it, the totals
// read the final ranges, and the shown list needs the finished groups. Without a usable group
// column no groups arise and the shown list is empty.
void GridGrouping::build(const core::MemTable &table, const QList<GridColumn> &columns,
                         const std::vector<int> &fieldOf, const QList<int> &groupColumns,
                         const std::vector<int> &order, int sortColumn, bool sortDescending)
{
    m_groups.clear();
    m_top.clear();
    m_groupColumns.clear();
    // Columns without a table field are dropped, and so are repeats, which would only nest a
    // single identical child in each group.
    for (int c : groupColumns)
        if (c >= 0 && c < int(fieldOf.size()) && fieldOf[c] >= 0 && !m_groupColumns.contains(c))
            m_groupColumns.append(c);
    const int n = table.rowCount();
    // An order whose length differs from the table's, the empty one included, gives way to table
    // order, so m_rows holds one entry per table row.
    if (order.size() == std::size_t(n)) {
        m_rows = order;
    } else {
        m_rows.resize(n);
        for (int i = 0; i < n; ++i)
            m_rows[i] = i;
    }
    std::vector<LevelKeys> levels;
    const QCollator collator = ChineseCollator();
    // levels runs parallel to m_groupColumns; groupLevel indexes both with the same level.
    for (int column : m_groupColumns)
        levels.push_back(levelKeys(table, fieldOf[column], collator, sortColumn == column && sortDescending));
    if (!levels.empty())
        groupLevel(levels, 0, -1, 0, n);
    computeTotals(table, columns, fieldOf);
    rebuildShown();
}

// Ranks the values of one column over the whole table once: nulls first, then
// numbers or texts in their order. Every group of that level is then split by
// these ranks, so the costly text comparisons happen once per distinct value.
GridGrouping::LevelKeys GridGrouping::levelKeys(const core::MemTable &table, int field,
                                                const QCollator &collator, bool descending)
{
    // Each distinct value first gets an id in order of appearance, and the ids are then sorted
    // into ranks. Rows b, a, null, a get the ids 0, 1, 2, 1; sorted ids are 2, 1, 0, so the rows
    // rank 2, 1, 0, 1, or 0, 1, 2, 1 when descending.
    LevelKeys keys;
    const int n = table.rowCount();
    const bool byNumber = IsOrderedByNumber(table.field(field).kind);
    std::vector<int> idOf(n);
    std::vector<double> numbers;
    int nullId = -1;
    std::unordered_map<quint64, int> numberIds;
    QHash<QString, int> textIds;
    for (int row = 0; row < n; ++row) {
        // Null has an id outside both lookup maps, so it forms a group apart from the empty text
        // and from the number 0.
        if (table.isNull(row, field)) {
            if (nullId < 0) {
                nullId = int(keys.texts.size());
                keys.texts.append(QString());
                // A filler that keeps numbers as long as texts, since both are indexed by id.
                numbers.push_back(0);
            }
            idOf[row] = nullId;
        } else if (byNumber) {
            const double v = OrderingNumber(table, row, field);
            quint64 bits;
            // Values count as equal only when their bits are, so a computed 0.30000000000000004
            // and a plain 0.3 form two groups.
            std::memcpy(&bits, &v, sizeof bits);
            auto [it, added] = numberIds.try_emplace(bits, int(keys.texts.size()));
            if (added) {
                // 17 significant digits tell any two different finite doubles apart, so close
                // values still get different paths.
                keys.texts.append(QString::number(v, 'g', 17));
                numbers.push_back(v);
            }
            idOf[row] = it->second;
        } else {
            const QString text = table.text(row, field);
            auto it = textIds.constFind(text);
            if (it == textIds.constEnd()) {
                it = textIds.insert(text, int(keys.texts.size()));
                keys.texts.append(text);
                numbers.push_back(0);
            }
            idOf[row] = it.value();
        }
    }
    const int distinct = int(keys.texts.size());
    std::vector<int> sorted(distinct);
    for (int k = 0; k < distinct; ++k)
        sorted[k] = k;
    std::optional<std::vector<QCollatorSortKey>> sortKeys;
    if (!byNumber)
        sortKeys = TextSortKeys(collator, keys.texts);
    // Past the first test, a being null means b is the same id, and a strict order must answer
    // false for an element against itself.
    std::sort(sorted.begin(), sorted.end(), [&](int a, int b) {
        if ((a == nullId) != (b == nullId))
            return a == nullId;
        if (a == nullId)
            return false;
        int c = 0;
        if (byNumber)
            c = numbers[a] < numbers[b] ? -1 : numbers[a] > numbers[b] ? 1 : 0;
        else
            c = (*sortKeys)[a].compare((*sortKeys)[b]);
        // Texts the collation calls equal, such as "abc" and "ABC", remain separate groups; the id
        // breaks the tie, so their ascending order follows first appearance.
        return c != 0 ? c < 0 : a < b;
    });
    // Descending turns the ranks around, nulls last.
    std::vector<int> rankOfId(distinct);
    for (int k = 0; k < distinct; ++k)
        rankOfId[sorted[k]] = descending ? distinct - 1 - k : k;
    QStringList texts(distinct);
    for (int id = 0; id < distinct; ++id)
        texts[rankOfId[id]] = keys.texts[id];
    keys.texts = texts;
    keys.rankOfRow.resize(n);
    for (int row = 0; row < n; ++row)
        keys.rankOfRow[row] = rankOfId[idOf[row]];
    keys.slot.assign(distinct, -1);
    return keys;
}

// Splits rows [begin, end) by their rank at this level: the ranks present,
// in order, then the rows moved into their groups in one stable pass.
void GridGrouping::groupLevel(std::vector<LevelKeys> &levels, int level, int parent, int begin, int end)
{
    LevelKeys &keys = levels[std::size_t(level)];
    std::vector<int> ranks; // the ranks present in the range
    std::vector<int> counts;
    for (int i = begin; i < end; ++i) {
        const int rank = keys.rankOfRow[m_rows[i]];
        int &slot = keys.slot[rank];
        if (slot < 0) {
            slot = int(ranks.size());
            ranks.push_back(rank);
            counts.push_back(0);
        }
        ++counts[slot];
    }
    // Slots number the ranks as they are met, and order lists the slots by rank. Ranks 5, 2, 5, 2,
    // 2 give the slots 5 and 2 with counts 2 and 3, so order is 1, 0, position is 1, 0 and start
    // is 0, 3, 5.
    std::vector<int> order(ranks.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = int(k);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return ranks[a] < ranks[b]; });
    // Where each group's rows start, in group order.
    std::vector<int> start(ranks.size() + 1, 0);
    std::vector<int> position(ranks.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        position[order[k]] = int(k);
        start[k + 1] = start[k] + counts[order[k]];
    }
    std::vector<int> moved(end - begin);
    std::vector<int> firstRow(ranks.size(), -1);
    // The next free place of each group; start itself stays unchanged because the group ranges are
    // read from it below.
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int i = begin; i < end; ++i) {
        const int row = m_rows[i];
        const int g = position[keys.slot[keys.rankOfRow[row]]];
        if (firstRow[g] < 0)
            firstRow[g] = row;
        moved[fill[g]++] = row;
    }
    // The next call at this level expects -1 everywhere. Resetting just the ranks used spares each
    // small group a pass over all distinct values.
    for (int rank : ranks)
        keys.slot[rank] = -1;
    // The rows go back into the same range, so the parent's range still covers them. This must
    // precede the recursion, which splits these subranges further.
    std::copy(moved.begin(), moved.end(), m_rows.begin() + begin);

    // A copy, since the push_back below may move the storage of m_groups.
    const QString parentPath = parent >= 0 ? m_groups[parent].path : QString();
    for (std::size_t k = 0; k < order.size(); ++k) {
        Group g;
        g.level = level;
        g.parent = parent;
        g.column = m_groupColumns[level];
        g.firstRow = firstRow[k];
        g.begin = begin + start[k];
        g.end = begin + start[k + 1];
        g.path = parentPath + kPathSeparator + keys.texts[ranks[order[k]]];
        g.expanded = !m_collapsed.contains(g.path);
        const int index = int(m_groups.size());
        m_groups.push_back(std::move(g));
        if (parent >= 0)
            m_groups[parent].children.push_back(index);
        else
            m_top.push_back(index);
        // The recursion grows m_groups, so the new group is addressed by index and its bounds are
        // passed by value; a reference could dangle.
        if (level + 1 < int(levels.size()))
            groupLevel(levels, level + 1, index, m_groups[index].begin, m_groups[index].end);
    }
}

void GridGrouping::computeTotals(const core::MemTable &table, const QList<GridColumn> &columns,
                                 const std::vector<int> &fieldOf)
{
    std::vector<SummaryKind> kinds(columns.size(), SummaryKind::None);
    for (int c = 0; c < columns.size(); ++c)
        if (c < int(fieldOf.size()) && fieldOf[c] >= 0)
            kinds[c] = GroupSummaryOf(columns[c]).kind;
    // Each total is computed from the group's table rows, not from its children's totals: 1, 2, 3
    // and 10 average 4, while the averages 2 and 10 of two subgroups would give 6.
    for (Group &g : m_groups) {
        g.totals.assign(columns.size(), QVariant());
        for (int c = 0; c < columns.size(); ++c)
            if (kinds[c] != SummaryKind::None)
                g.totals[c] =
                    SummaryOver(table, fieldOf[c], kinds[c], m_rows.data() + g.begin, g.end - g.begin);
    }
}

// A collapsed group gives just its head unless all is set; then its content follows, marked
// hidden. The mark is passed down, so an expanded subgroup inside a collapsed group is hidden too,
// head included.
void GridGrouping::appendRows(std::vector<GridRowRef> &out, int group, bool hidden, bool all) const
{
    const Group &g = m_groups[group];
    out.push_back({GridRowKind::GroupHeader, group, g.level, hidden, 0});
    if (!g.expanded && !all)
        return;
    const bool inner = hidden || !g.expanded;
    // Only the innermost groups list table rows. A parent's range covers the same rows as its
    // children, so listing both would show them twice.
    if (g.children.empty()) {
        for (int i = g.begin; i < g.end; ++i)
            out.push_back({GridRowKind::Data, m_rows[i], g.level + 1, inner, 0});
    } else {
        for (int child : g.children)
            appendRows(out, child, inner, all);
    }
    out.push_back({GridRowKind::GroupFooter, group, g.level + 1, inner, 0});
}

std::vector<GridRowRef> GridGrouping::allRows() const
{
    std::vector<GridRowRef> out;
    // One entry per table row plus a head and a foot per group, so the list grows without
    // reallocating.
    out.reserve(m_rows.size() + 2 * m_groups.size());
    for (int g : m_top)
        appendRows(out, g, false, true);
    int number = 0;
    for (GridRowRef &r : out)
        if (r.kind == GridRowKind::Data)
            r.number = ++number;
    return out;
}

void GridGrouping::rebuildShown()
{
    m_shown.clear();
    m_shown.reserve(m_rows.size() + 2 * m_groups.size());
    for (int g : m_top)
        appendRows(m_shown, g, false, false);
    m_shownOf.assign(m_rows.size(), -1);
    // Numbers count shown rows only. With a first group of three rows collapsed, the next data row
    // is 1 here but 4 in allRows. Rows that never reach the list keep -1 in m_shownOf.
    int number = 0;
    for (int i = 0; i < int(m_shown.size()); ++i) {
        GridRowRef &r = m_shown[i];
        if (r.kind != GridRowKind::Data)
            continue;
        r.number = ++number;
        if (r.ref >= 0 && r.ref < int(m_shownOf.size()))
            m_shownOf[r.ref] = i;
    }
}

int GridGrouping::shownRowOf(int tableRow) const
{
    return tableRow >= 0 && tableRow < int(m_shownOf.size()) ? m_shownOf[tableRow] : -1;
}

// The flag drives the present list and the path in m_collapsed carries the state into the next
// build, so both change together.
void GridGrouping::setExpanded(int group, bool expanded)
{
    if (group < 0 || group >= int(m_groups.size()) || m_groups[group].expanded == expanded)
        return;
    m_groups[group].expanded = expanded;
    if (expanded)
        m_collapsed.remove(m_groups[group].path);
    else
        m_collapsed.insert(m_groups[group].path);
    rebuildShown();
}

void GridGrouping::setAllExpanded(bool expanded)
{
    // Also forgets paths of groups that no longer exist, which would otherwise come back
    // collapsed.
    m_collapsed.clear();
    for (Group &g : m_groups) {
        g.expanded = expanded;
        if (!expanded)
            m_collapsed.insert(g.path);
    }
    rebuildShown();
}

} // namespace coreui
