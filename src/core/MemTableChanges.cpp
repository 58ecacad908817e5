/*
 * Runs row edits through a separate slot and keeps, for each entry, the values needed to report
 * what changed. append, insert and edit open the slot, setValue writes to it, post makes it the
 * entry's current values and cancel drops it. Entries hold slot numbers for current and original
 * values, and m_visible maps row numbers to the entries that are not deleted. Listeners hear of
 * row insertions and removals both before and after they happen.
 */
#include "core/MemTable.h"
#include "core/MemTableValueForms.h"

#include <QUuid>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

// Editing and change tracking: append, insert, edit, post, cancel, remove, and the change log of inserted, modified and deleted rows.

namespace core
{

using namespace memtable;

// --- editing -----------------------------------------------------------------

void MemTable::rebuildVisible()
{
    // Holds entry positions, indexed by row number: with entry 1 of three deleted it becomes {0,
    // 2}. Inserting or erasing inside m_entries shifts the later positions, so the list is built
    // anew.
    m_visible.clear();
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].state != EntryState::Deleted)
            m_visible.push_back(quint32(i));
    }
}

void MemTable::append()
{
    if (!m_open)
        return;
    // There is one edit slot for the whole table, so an open edit must be posted first; if the
    // hook refuses it, no row is added.
    if (m_editSlot != NoSlot && !post())
        return;
    const int row = rowCount();
    // The loops walk a copy, so a callback that adds or removes listeners cannot invalidate them.
    const auto listeners = m_listeners;
    for (MemTableListener *l : listeners)
        l->rowsAboutToBeInserted(row, row);
    m_editSlot = newSlot();
    // A pending entry has no slot of its own until post(); its values live in m_editSlot and the
    // change log passes over it.
    m_entries.push_back({NoSlot, NoSlot, EntryState::Pending});
    m_visible.push_back(quint32(m_entries.size() - 1));
    m_editState = EditState::Insert;
    m_eof = m_bof = false;
    m_cursor = row;
    for (MemTableListener *l : listeners)
        l->rowsInserted(row, row);
    for (MemTableListener *l : listeners)
        l->currentRowChanged(row);
}

void MemTable::insert()
{
    if (!m_open)
        return;
    if (m_editSlot != NoSlot && !post())
        return;
    if (m_cursor < 0) {
        append();
        return;
    }
    const int row = m_cursor;
    const auto listeners = m_listeners;
    for (MemTableListener *l : listeners)
        l->rowsAboutToBeInserted(row, row);
    m_editSlot = newSlot();
    // Row number and entry position differ once a deleted entry lies before the row. The new entry
    // takes over this row number, so m_cursor needs no change.
    const quint32 at = m_visible[row];
    m_entries.insert(at, {NoSlot, NoSlot, EntryState::Pending});
    rebuildVisible();
    m_editState = EditState::Insert;
    m_eof = m_bof = false;
    for (MemTableListener *l : listeners)
        l->rowsInserted(row, row);
    for (MemTableListener *l : listeners)
        l->currentRowChanged(row);
}

// Edits a copy of the row, which lets cancel() drop it and post() compare it with the stored
// values. A row already in edit or insert keeps its buffer and counts as success.
bool MemTable::edit()
{
    if (!m_open || m_cursor < 0)
        return false;
    if (m_editSlot != NoSlot)
        return true;
    m_editSlot = newSlot();
    copySlot(m_entries[m_visible[m_cursor]].current, m_editSlot);
    m_editState = EditState::Edit;
    return true;
}

bool MemTable::setValue(int col, const QVariant &value)
{
    if (m_editSlot == NoSlot || col < 0 || col >= fieldCount())
        return false;
    if (!storeValue(m_editSlot, col, value))
        return false;
    const int row = m_cursor;
    const auto listeners = m_listeners;
    for (MemTableListener *l : listeners)
        l->rowChanged(row);
    return true;
}

bool MemTable::setFieldValue(QStringView name, const QVariant &value)
{
    return setValue(fieldIndex(name), value);
}

// Having nothing to post counts as success. False comes only from the hook, before this method has
// stored anything.
bool MemTable::post()
{
    if (m_editSlot == NoSlot)
        return true;
    if (m_beforePost && !m_beforePost(*this))
        return false;
    if (m_editSlot == NoSlot) // the hook settled the row itself
        return true;
    // Looked up after the hook has run, since the hook gets the whole table and may move the
    // cursor or the entries.
    Entry &e = m_entries[m_visible[m_cursor]];
    if (m_editState == EditState::Insert) {
        e.current = m_editSlot;
        e.state = EntryState::Inserted;
    } else if (slotsEqual(e.current, m_editSlot)) {
        freeSlot(m_editSlot); // nothing changed: no change to log
    } else if (e.state == EntryState::Unchanged) {
        // The first change to an unchanged row keeps its old slot as the original.
        e.original = e.current;
        e.current = m_editSlot;
        e.state = EntryState::Modified;
    } else {
        // An Inserted row stays Inserted, and a Modified row keeps its first original: a value
        // going 1, 2, 3 is logged as 1 to 3.
        freeSlot(e.current);
        e.current = m_editSlot;
    }
    m_editSlot = NoSlot;
    m_editState = EditState::Browse;
    const int row = m_cursor;
    const auto listeners = m_listeners;
    for (MemTableListener *l : listeners)
        l->rowChanged(row);
    return true;
}

void MemTable::cancel()
{
    if (m_editSlot == NoSlot)
        return;
    const int row = m_cursor;
    const auto listeners = m_listeners;
    if (m_editState == EditState::Insert) {
        for (MemTableListener *l : listeners)
            l->rowsAboutToBeRemoved(row, row);
        freeSlot(m_editSlot);
        m_editSlot = NoSlot;
        m_editState = EditState::Browse;
        // m_visible still holds the old positions at this point; finishRowRemoval rebuilds it.
        m_entries.erase(m_visible[row]);
        finishRowRemoval(row, listeners);
        return;
    }
    freeSlot(m_editSlot);
    m_editSlot = NoSlot;
    m_editState = EditState::Browse;
    for (MemTableListener *l : listeners)
        l->rowChanged(row);
}

bool MemTable::remove()
{
    if (!m_open || m_cursor < 0)
        return false;
    if (m_editSlot != NoSlot) {
        const bool wasInsert = m_editState == EditState::Insert;
        cancel();
        if (wasInsert)
            return true; // the new row was the one to go
    }
    const int row = m_cursor;
    const auto listeners = m_listeners;
    for (MemTableListener *l : listeners)
        l->rowsAboutToBeRemoved(row, row);
    const quint32 at = m_visible[row];
    Entry &e = m_entries[at];
    switch (e.state) {
    case EntryState::Inserted:
        // A row added and removed again before changes are accepted leaves no trace in the log.
        freeSlot(e.current);
        m_entries.erase(at);
        break;
    case EntryState::Modified:
        // The log reports a deleted row with its original values, so the changed ones are freed
        // and both slot fields name the same slot.
        freeSlot(e.current);
        e.current = e.original;
        e.state = EntryState::Deleted;
        break;
    default:
        e.original = e.current;
        e.state = EntryState::Deleted;
        break;
    }
    finishRowRemoval(row, listeners);
    return true;
}

// Shared end of cancel() and remove(), called once the entry is erased or marked and
// rowsAboutToBeRemoved has been sent. The cursor keeps its row number unless the last row went:
// removing row 4 of five gives min(4, 3) = 3, and an emptied table gives -1.
void MemTable::finishRowRemoval(int row, const std::vector<MemTableListener *> &listeners)
{
    rebuildVisible();
    m_cursor = std::min(row, rowCount() - 1);
    m_eof = m_bof = m_cursor < 0;
    for (MemTableListener *l : listeners)
        l->rowsRemoved(row, row);
    for (MemTableListener *l : listeners)
        l->currentRowChanged(m_cursor);
}

// --- change log ----------------------------------------------------------------

bool MemTable::hasChanges() const
{
    return changeCount() > 0;
}

int MemTable::changeCount() const
{
    int n = 0;
    for (const Entry &e : m_entries) {
        if (e.state == EntryState::Inserted || e.state == EntryState::Modified ||
            e.state == EntryState::Deleted)
            ++n;
    }
    return n;
}

QList<MemTable::ChangedRow> MemTable::changes() const
{
    QList<ChangedRow> out;
    // Counts visible rows, pending ones included. Entries Unchanged, Deleted, Inserted yield a
    // Deleted row at -1 and an Inserted row at 1.
    int shown = 0;
    for (const Entry &e : m_entries) {
        const bool visible = e.state != EntryState::Deleted;
        switch (e.state) {
        case EntryState::Inserted:
            out.append({RowState::Inserted, shown, slotValues(e.current), {}});
            break;
        case EntryState::Modified:
            out.append({RowState::Modified, shown, slotValues(e.current), slotValues(e.original)});
            break;
        case EntryState::Deleted: {
            QVariantList original = slotValues(e.original);
            out.append({RowState::Deleted, -1, original, original});
            break;
        }
        default:
            break;
        }
        if (visible)
            ++shown;
    }
    return out;
}

// Makes the present values the new baseline. Only hidden entries are dropped, so visible rows keep
// their numbers and the cursor stays valid; a pending row stays pending.
void MemTable::acceptChanges()
{
    PodVector<Entry> kept;
    kept.reserve(m_entries.size());
    for (Entry &e : m_entries) {
        switch (e.state) {
        case EntryState::Deleted:
            // One free is enough, because current and original name the same slot in a deleted
            // entry.
            freeSlot(e.original);
            break;
        case EntryState::Modified:
            freeSlot(e.original);
            e.original = NoSlot;
            e.state = EntryState::Unchanged;
            kept.push_back(e);
            break;
        case EntryState::Inserted:
            e.state = EntryState::Unchanged;
            kept.push_back(e);
            break;
        default:
            kept.push_back(e);
            break;
        }
    }
    m_entries = std::move(kept);
    rebuildVisible();
}

} // namespace core
