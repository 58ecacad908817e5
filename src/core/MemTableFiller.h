#pragma once

#include "core/MemTable.h"

namespace core
{

// Bulk access for loaders: writes values straight into a table's column storage,
// bypassing the edit buffer, the hook and the listeners. Use it on a detached table
// (one no view shows), created with its columns and not yet holding rows.
class MemTableFiller
{
  public:
    static constexpr quint32 NoSlot = MemTable::NoSlot;

    explicit MemTableFiller(MemTable &table) : m_table(table) {}

    // A new slot with every value null.
    quint32 newSlot() { return m_table.newSlot(); }
    void setScalar(quint32 slot, int col, quint64 raw)
    {
        m_table.m_columns[col].scalars[slot] = raw;
        m_table.setNullAt(slot, col, false);
    }
    // Room for up to maxUnits UTF-16 units at the end of a text column's storage;
    // commitText then takes the units actually written.
    char16_t *reserveText(int col, std::size_t maxUnits)
    {
        auto &chars = m_table.m_columns[col].chars;
        m_textStart = chars.size();
        chars.resize(m_textStart + maxUnits);
        return chars.data() + m_textStart;
    }
    void commitText(quint32 slot, int col, std::size_t units)
    {
        auto &chars = m_table.m_columns[col].chars;
        chars.resize(m_textStart + units);
        m_table.m_columns[col].spans[slot] = {quint32(m_textStart), quint32(units)};
        m_table.setNullAt(slot, col, false);
    }
    char *reserveBytes(int col, std::size_t maxBytes)
    {
        auto &octets = m_table.m_columns[col].octets;
        m_textStart = octets.size();
        octets.resize(m_textStart + maxBytes);
        return octets.data() + m_textStart;
    }
    void commitBytes(quint32 slot, int col, std::size_t bytes)
    {
        auto &octets = m_table.m_columns[col].octets;
        octets.resize(m_textStart + bytes);
        m_table.m_columns[col].spans[slot] = {quint32(m_textStart), quint32(bytes)};
        m_table.setNullAt(slot, col, false);
    }
    void dropSlot(quint32 slot) { m_table.freeSlot(slot); }
    // Makes room for `rows` rows in all, texts and bytes growing in the proportion
    // of the rows so far, so that a long load does not copy its columns as they grow.
    void reserve(std::size_t rows);
    // Adds a shown (or, for Deleted, hidden) row at the end. Unchanged and Inserted
    // rows use `current`; Modified rows both; Deleted rows `original`.
    void addRow(MemTable::RowState state, quint32 current, quint32 original);
    // Rows are in: cursor on the first row, spare capacity returned.
    void finish();

  private:
    MemTable &m_table;
    std::size_t m_textStart = 0;
};

} // namespace core
