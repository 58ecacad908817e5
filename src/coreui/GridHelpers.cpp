#include "coreui/GridHelpers.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

namespace coreui {

void FocusFirstRow(QAbstractItemView *view)
{
    if (!view || !view->model() || view->model()->rowCount() == 0)
        return;
    view->setFocus();
    view->scrollToTop();
    const QModelIndex first = view->model()->index(0, 0);
    if (view->selectionModel())
        view->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
}

} // namespace coreui
