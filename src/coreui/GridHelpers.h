#pragma once

#include <QString>

class QAbstractItemView;
class QTableView;
class QWidget;

namespace coreui {

// Gives the grid the focus, scrolls to the top and selects the first row. The
// caller calls it only when the view has rows.
void FocusFirstRow(QAbstractItemView *view);

} // namespace coreui
