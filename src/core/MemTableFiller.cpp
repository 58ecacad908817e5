/*
 * Appends loaded rows straight to a table's entries, sizes its storage from the rows read so far,
 * and finally sets the cursor. Slots are filled before addRow links them to a row, and finish
 * comes last.
 */
#include "core/MemTableFiller.h"

namespace core
{

void MemTableFiller::addRow(MemTable::RowState state, quint32 current, quint32 original)
{
    using E = MemTable::EntryState;
    MemTable::Entry e;
    switch (state) {
    case MemTable::RowState::Unchanged:
        e = {current, MemTable::NoSlot, E::Unchanged};
        break;
    case MemTable::RowState::Inserted:
        e = {current, MemTable::NoSlot, E::Inserted};
        break;
    case MemTable::RowState::Modified:
        e = {current, original, E::Modified};
        break;
    case MemTable::RowState::Deleted:
        // Both fields name the original slot, the same shape MemTable::remove() leaves.
        e = {original, original, E::Deleted};
        break;
    }
    m_table.m_entries.push_back(e);
    if (e.state != E::Deleted)
        m_table.m_visible.push_back(quint32(m_table.m_entries.size() - 1));
}

void MemTableFiller::reserve(std::size_t rows)
{
    const std::size_t used = m_table.m_slotCount;
    // Without rows there is no average to scale, and the divisions below need a non-zero count.
    if (used == 0 || rows <= used)
        return;
    m_table.reserveSlots(rows);
    for (MemTable::Column &c : m_table.m_columns) {
        // With 1000 units in 100 slots and 1000 rows wanted, this reserves 10 * 1000 + 125 =
        // 10125.
        c.chars.reserve(c.chars.size() / used * rows + c.chars.size() / 8);
        c.octets.reserve(c.octets.size() / used * rows + c.octets.size() / 8);
    }
    m_table.m_entries.reserve(rows);
    m_table.m_visible.reserve(rows);
}

void MemTableFiller::finish()
{
    m_table.squeeze();
    m_table.m_cursor = m_table.rowCount() > 0 ? 0 : -1;
    m_table.m_bof = true;
    m_table.m_eof = m_table.rowCount() == 0;
}

} // namespace core
