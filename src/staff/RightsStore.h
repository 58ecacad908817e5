#pragma once

#include "core/RightsCatalogue.h"

#include <array>

namespace core
{
class MemTable;
}

namespace staff
{

// The marks of the rights grid: one cell per module (1..25) and action
// (2..11) of the catalogue, each with the mark shown, the mark as read (or
// last applied) and whether the two differ. apply() turns the changed cells
// into appended and deleted rows of the rights table (xt_authoritydetail:
// authoritydetailid, staffid, tablecode), whose change log is the detail of
// the staff save.
class RightsStore
{
  public:
    struct Cell {
        bool mark = false;
        bool loadedMark = false;
        bool changed = false;
    };
    struct Counts {
        int granted = 0;
        int withdrawn = 0;
        bool any() const { return granted > 0 || withdrawn > 0; }
    };

    // Every cell unmarked and unchanged.
    void clear();
    // Marks the cells of the table's codes (clearing first). A code outside
    // the catalogue, or not seven digits, marks nothing and stays in the table.
    void load(const core::MemTable &rights);

    static bool isCell(int module, int action);
    Cell cell(int module, int action) const;
    bool marked(int module, int action) const { return cell(module, action).mark; }

    // A press on a data cell: the mark flips.
    void toggle(int module, int action);
    // The batch commands; grant true writes the mark, false clears it.
    void setAll(bool grant);
    void setRow(int module, bool grant);
    void setColumn(int action, bool grant);

    Counts countChanged() const;
    // Writes the changed cells into the rights table, modules then actions in
    // order: a grant appends a row with only its code unless the code is
    // already a row (ignoring case); a withdrawal deletes the code's row. The
    // applied cells become unchanged. False when the table refused a write
    // (it then holds the cells applied so far and must not be saved).
    bool apply(core::MemTable &rights);

  private:
    void set(int module, int action, bool mark);
    static int index(int module, int action);
    std::array<Cell, core::kRightModuleCount *(core::kLastRightAction - core::kFirstRightAction + 1)> m_cells{};
};

} // namespace staff
