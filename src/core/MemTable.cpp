/*
 * Manages a table's content as a whole, its cursor and those who follow it. A shown row leads
 * through m_visible to an entry and from there to a slot, the index of its values in the columns.
 * Changes that replace the content are enclosed by notifyReset(true) and notifyReset(false), so
 * listeners can let go of old rows before these vanish. Cursor moves go through setCursor, after a
 * pending edit has been posted.
 */
#include "core/MemTable.h"
#include "core/MemTableValueForms.h"

#include <QUuid>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

// The table itself: its structure, lifetime, cursor, memory and listeners.

namespace core
{

using namespace memtable;

// ---------------------------------------------------------------------------

MemTable::MemTable(const QString &tableName) : m_tableName(tableName) {}

MemTable::~MemTable()
{
    // The copy keeps the loop valid when a listener removes itself during the call.
    const auto listeners = m_listeners;
    for (MemTableListener *l : listeners)
        l->tableDestroyed();
}

// Only the other table announces a reset, as a table under construction has no listeners yet.
MemTable::MemTable(MemTable &&other) noexcept : m_tableName(other.m_tableName)
{
    other.notifyReset(true);
    moveContentFrom(other);
    other.notifyReset(false);
}

MemTable &MemTable::operator=(MemTable &&other) noexcept
{
    if (this != &other)
        takeOver(other);
    return *this;
}

// Both tables announce the reset before anything moves. This table keeps its own name unless it is
// empty. The cursor arrives without a currentRowChanged call, so listeners must read it again
// after the reset.
void MemTable::takeOver(MemTable &other)
{
    if (this == &other)
        return;
    notifyReset(true);
    other.notifyReset(true);
    if (m_tableName.isEmpty())
        m_tableName = other.m_tableName;
    moveContentFrom(other);
    other.notifyReset(false);
    notifyReset(false);
}

// A pending edit moves along, because its slot number is only valid with these columns. Callers
// must send the reset notices themselves.
void MemTable::moveContentFrom(MemTable &other)
{
    m_open = other.m_open;
    m_fields = std::move(other.m_fields);
    m_columns = std::move(other.m_columns);
    m_slotCount = other.m_slotCount;
    m_slotCapacity = other.m_slotCapacity;
    m_freeSlots = std::move(other.m_freeSlots);
    m_entries = std::move(other.m_entries);
    m_visible = std::move(other.m_visible);
    m_cursor = other.m_cursor;
    m_eof = other.m_eof;
    m_bof = other.m_bof;
    m_editState = other.m_editState;
    m_editSlot = other.m_editSlot;
    // The counts and the cursor are merely copied above, so the source must be cleared, or they
    // would describe storage it has given away.
    other.resetContent();
}

// Name, hook and listeners survive. Both end flags are set, as for any table without rows.
void MemTable::resetContent()
{
    m_open = false;
    m_fields.clear();
    m_columns.clear();
    m_slotCount = 0;
    m_slotCapacity = 0;
    m_freeSlots = {};
    m_entries = PodVector<Entry>();
    m_visible = PodVector<quint32>();
    m_cursor = -1;
    m_eof = true;
    m_bof = true;
    m_editState = EditState::Browse;
    m_editSlot = NoSlot;
}

void MemTable::notifyReset(bool before)
{
    const auto listeners = m_listeners;
    for (MemTableListener *l : listeners) {
        if (before)
            l->tableAboutToBeReset();
        else
            l->tableReset();
    }
}

void MemTable::create(const QList<FieldDef> &fields)
{
    notifyReset(true);
    resetContent();
    m_fields = fields;
    // Columns and fields share one index, so both lists must keep the same length and order.
    m_columns.resize(fields.size());
    for (qsizetype i = 0; i < fields.size(); ++i) {
        m_columns[i].kind = fields[i].kind;
        m_columns[i].storage = quint8(StorageOf(fields[i].kind));
    }
    m_open = true;
    notifyReset(false);
}

void MemTable::close()
{
    // Closing a closed table sends no reset to the listeners.
    if (!m_open && m_fields.isEmpty())
        return;
    notifyReset(true);
    resetContent();
    notifyReset(false);
}

MemTable::EditState MemTable::state() const
{
    // m_editState rests at Browse even while closed, so Inactive is derived here.
    return m_open ? m_editState : EditState::Inactive;
}

// Scans the fields in order, and the first match wins among equal names. Loops over many rows do
// better to look the index up once.
int MemTable::fieldIndex(QStringView name) const
{
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (name.compare(m_fields[i].name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

MemTable::RowState MemTable::rowState(int row) const
{
    if (row < 0 || row >= rowCount())
        return RowState::Unchanged;
    switch (m_entries[m_visible[row]].state) {
    case EntryState::Inserted:
        return RowState::Inserted;
    case EntryState::Modified:
        return RowState::Modified;
    case EntryState::Deleted:
        return RowState::Deleted;
    // Pending has no counterpart in RowState and is reported as Unchanged.
    default:
        return RowState::Unchanged;
    }
}


// --- cursor ------------------------------------------------------------------

void MemTable::setCursor(int row)
{
    // The new row is stored before listeners are called, so currentRow() already agrees with what
    // they are told. An unchanged row number causes no call.
    const int old = m_cursor;
    m_cursor = row;
    if (old != row) {
        const auto listeners = m_listeners;
        for (MemTableListener *l : listeners)
            l->currentRowChanged(row);
    }
}

bool MemTable::setCurrentRow(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    // Selecting the row that is already current leaves its edit open.
    if (row != m_cursor && m_editSlot != NoSlot && !post())
        return false;
    m_eof = false;
    m_bof = false;
    setCursor(row);
    return true;
}

bool MemTable::first()
{
    // Needed although setCurrentRow posts too: with the cursor already on row 0 that function
    // would leave the edit open.
    if (m_editSlot != NoSlot && !post()) // navigation leaves edit mode, as moving does
        return false;
    if (rowCount() == 0) {
        m_eof = m_bof = true;
        return false;
    }
    const bool ok = setCurrentRow(0);
    // Set afterwards, because setCurrentRow clears both flags.
    m_bof = true;
    return ok;
}

bool MemTable::last()
{
    if (m_editSlot != NoSlot && !post())
        return false;
    if (rowCount() == 0) {
        m_eof = m_bof = true;
        return false;
    }
    const bool ok = setCurrentRow(rowCount() - 1);
    m_eof = true;
    return ok;
}

bool MemTable::next()
{
    // With three rows and the cursor on 2, 2 + 1 >= 3 holds: a pending edit is posted, eof() turns
    // true and the cursor stays on 2. An empty table has cursor -1 and ends here too.
    if (m_cursor + 1 >= rowCount()) {
        if (m_editSlot != NoSlot && !post())
            return false;
        m_eof = true;
        return false;
    }
    return setCurrentRow(m_cursor + 1);
}

bool MemTable::prior()
{
    // Covers row 0 as well as the -1 of an empty table.
    if (m_cursor <= 0) {
        if (m_editSlot != NoSlot && !post())
            return false;
        m_bof = true;
        return false;
    }
    return setCurrentRow(m_cursor - 1);
}


// --- memory ------------------------------------------------------------------

qint64 MemTable::bytesUsed() const
{
    // Counts capacity rather than size, so spare room is included. The string capacities are in
    // UTF-16 units, hence the factor of two.
    qint64 n = sizeof(MemTable);
    for (const FieldDef &f : m_fields) {
        n += sizeof(FieldDef) +
             (f.name.capacity() + f.caption.capacity() + f.sourceName.capacity() +
              f.originTabName.capacity() + f.originColName.capacity() + f.sourceDataTypeName.capacity()) *
                 2;
    }
    for (const Column &c : m_columns) {
        n += sizeof(Column) + qint64(c.scalars.capacity() * sizeof(quint64)) +
             qint64(c.spans.capacity() * sizeof(Span)) + qint64(c.chars.capacity() * sizeof(char16_t)) +
             qint64(c.octets.capacity()) + qint64(c.nulls.capacity() * sizeof(quint64));
    }
    n += qint64(m_entries.capacity() * sizeof(Entry) + m_visible.capacity() * sizeof(quint32) +
                m_freeSlots.capacity() * sizeof(quint32));
    return n;
}

void MemTable::squeeze()
{
    // Vectors are first cut to the slots in use, since shrink_to_fit can only release room beyond
    // their size. An empty scalars or spans vector is left empty. Texts and bytes are not moved,
    // so the offsets in the spans stay valid.
    for (Column &c : m_columns) {
        if (!c.scalars.empty())
            c.scalars.resize(m_slotCount);
        if (!c.spans.empty())
            c.spans.resize(m_slotCount);
        // One bit per slot, rounded up to whole words: 130 slots need (130 + 63) / 64 = 3.
        c.nulls.resize((std::size_t(m_slotCount) + 63) / 64);
        c.scalars.shrink_to_fit();
        c.spans.shrink_to_fit();
        c.chars.shrink_to_fit();
        c.octets.shrink_to_fit();
        c.nulls.shrink_to_fit();
    }
    m_entries.shrink_to_fit();
    m_visible.shrink_to_fit();
    // Must follow the cut, or the table would count on room its columns no longer have.
    m_slotCapacity = m_slotCount;
}

void MemTable::addListener(MemTableListener *listener)
{
    // Null is ignored, and a listener added twice is still called once per change. The table does
    // not own it.
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void MemTable::removeListener(MemTableListener *listener)
{
    // Removing an unknown listener does nothing.
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

} // namespace core
