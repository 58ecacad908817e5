#pragma once

#include "staff/RightsStore.h"

#include <QTableWidget>

class QMenu;

namespace staff
{

// The rights grid of the staff editor's tab "权限设置": one row per module
// (number, caption) and one column per action; a granted right shows a red
// "√". A left press on a data cell flips it; the context menu grants or
// clears all cells, the selected row or the selected column. The marks live
// in the RightsStore; nothing is sent until the staff member is saved.
class RightsGrid : public QTableWidget
{
    Q_OBJECT
  public:
    explicit RightsGrid(QWidget *parent = nullptr);

    RightsStore &store() { return m_store; }
    const RightsStore &store() const { return m_store; }
    QMenu *batchMenu() const { return m_menu; }

    // The store's marks into the cells.
    void showMarks();
    // Empties the store and the cells.
    void clearMarks();

    // The grid cell of a right: row = module, column = action.
    static int rowOf(int module) { return module; }
    static int columnOf(int action) { return action; }

    // The batch commands of the menu, on the selected cell.
    void setAllRights(bool grant);
    void setSelectedRowRights(bool grant);
    void setSelectedColumnRights(bool grant);

  protected:
    void mousePressEvent(QMouseEvent *event) override;

  private:
    RightsStore m_store;
    QMenu *m_menu;
    int m_selectedRow = 0;
    int m_selectedColumn = 0;
};

} // namespace staff
