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
        e = {original, original, E::Deleted};
        break;
    }
    m_table.m_entries.push_back(e);
    if (e.state != E::Deleted)
        m_table.m_visible.push_back(quint32(m_table.m_entries.size() - 1));
}

void MemTableFiller::finish()
{
    m_table.squeeze();
    m_table.m_cursor = m_table.rowCount() > 0 ? 0 : -1;
    m_table.m_bof = true;
    m_table.m_eof = m_table.rowCount() == 0;
}

} // namespace core
