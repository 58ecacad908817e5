/*
 * Keeps the rights marks in one flat array and works out which of them differ from the rights
 * table. load sets the starting point from the table's codes, the toggle and batch methods change
 * marks through set, and apply writes the differences back and makes the result the new starting
 * point. The table passed to apply should be the one last given to load, since the differences are
 * counted from its rows.
 */
#include "staff/RightsStore.h"

#include "core/MemTable.h"

namespace staff
{

namespace
{
constexpr int kActions = core::kLastRightAction - core::kFirstRightAction + 1;

// The row of the rights table holding the code (ignoring case), or -1.
int RowOfCode(const core::MemTable &rights, const QString &code)
{
    const int col = rights.fieldIndex(u"tablecode");
    if (col < 0)
        return -1;
    for (int row = 0; row < rights.rowCount(); ++row)
        if (rights.text(row, col).compare(code, Qt::CaseInsensitive) == 0)
            return row;
    return -1;
}
} // namespace

// Lays the cells out module by module. With actions 2 to 11 there are 10 cells per module, so
// module 3 and action 5 give 2 * 10 + 3 = 23. The range is not checked here; callers test it or
// loop within the catalogue's bounds.
int RightsStore::index(int module, int action)
{
    return (module - 1) * kActions + (action - core::kFirstRightAction);
}

bool RightsStore::isCell(int module, int action)
{
    return module >= 1 && module <= core::kRightModuleCount && action >= core::kFirstRightAction &&
           action <= core::kLastRightAction;
}

void RightsStore::clear()
{
    m_cells.fill(Cell{});
}

void RightsStore::load(const core::MemTable &rights)
{
    clear();
    const int col = rights.fieldIndex(u"tablecode");
    if (col < 0)
        return;
    for (int row = 0; row < rights.rowCount(); ++row) {
        const std::optional<core::RightCodeParts> parts = core::ParseRightCode(rights.text(row, col));
        if (!parts || !parts->inCatalogue())
            continue;
        Cell &c = m_cells[index(parts->module, parts->action)];
        c.mark = c.loadedMark = true;
        c.changed = false;
    }
}

RightsStore::Cell RightsStore::cell(int module, int action) const
{
    return isCell(module, action) ? m_cells[index(module, action)] : Cell{};
}

void RightsStore::set(int module, int action, bool mark)
{
    Cell &c = m_cells[index(module, action)];
    c.mark = mark;
    // The flag is worked out anew from the loaded mark, so undoing a change cancels it: a loaded
    // mark flipped off is changed, and flipped on again it is unchanged and apply skips it.
    c.changed = c.mark != c.loadedMark;
}

void RightsStore::toggle(int module, int action)
{
    if (isCell(module, action))
        set(module, action, !m_cells[index(module, action)].mark);
}

void RightsStore::setAll(bool grant)
{
    for (int module = 1; module <= core::kRightModuleCount; ++module)
        setRow(module, grant);
}

void RightsStore::setRow(int module, bool grant)
{
    if (module < 1 || module > core::kRightModuleCount)
        return;
    for (int action = core::kFirstRightAction; action <= core::kLastRightAction; ++action)
        set(module, action, grant);
}

void RightsStore::setColumn(int action, bool grant)
{
    if (action < core::kFirstRightAction || action > core::kLastRightAction)
        return;
    for (int module = 1; module <= core::kRightModuleCount; ++module)
        set(module, action, grant);
}

RightsStore::Counts RightsStore::countChanged() const
{
    Counts counts;
    for (const Cell &c : m_cells) {
        if (!c.changed)
            continue;
        if (c.mark)
            ++counts.granted;
        else
            ++counts.withdrawn;
    }
    return counts;
}

bool RightsStore::apply(core::MemTable &rights)
{
    if (!rights.isOpen() || !rights.hasField(u"tablecode"))
        return false;
    for (int module = 1; module <= core::kRightModuleCount; ++module) {
        for (int action = core::kFirstRightAction; action <= core::kLastRightAction; ++action) {
            Cell &c = m_cells[index(module, action)];
            if (!c.changed)
                continue;
            const QString code = core::RightCode(module, action);
            // Looked up afresh for each changed cell, because the appends and deletions of earlier
            // cells shift the row numbers.
            const int row = RowOfCode(rights, code);
            if (c.mark && row < 0) {
                rights.append();
                if (!rights.setFieldValue(u"tablecode", code) || !rights.post()) {
                    rights.cancel();
                    return false;
                }
            } else if (!c.mark && row >= 0) {
                if (!rights.setCurrentRow(row) || !rights.remove())
                    return false;
            }
            // Also reached when the table already agreed with the mark and nothing was written.
            // After a failure further on, the cells settled here stay settled, and another call
            // goes on with the rest.
            c.loadedMark = c.mark;
            c.changed = false;
        }
    }
    return true;
}

} // namespace staff
