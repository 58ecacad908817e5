#pragma once

#include <QString>

class QAbstractItemView;
class QTableView;
class QWidget;

namespace coreui
{

class ConfiguredGrid;

// Gives the grid the focus, scrolls to the top and selects the first row. The
// caller calls it only when the view has rows.
void FocusFirstRow(QAbstractItemView *view);

// Gives the view the shared grid styles: Tahoma 15 pixels, odd rows on the
// info-tip colour, the selection bold dark red on yellow.
void ApplyGridStyles(QTableView *view);

// Back to the order in which the rows came; returns the number of columns.
int ClearGridSort(ConfiguredGrid *grid);

// The image-combo columns of a bill list: billsource shows "电脑端"/"手机端"
// and billstate "待审核"/"已审核"/"已作废", each with its image of the client's
// image lists (image index = value). Other columns are left alone.
void SetBillImageComboItems(ConfiguredGrid *grid);

// Runs the grid column settings window for one grid (through the registry of
// factories) when the operator holds the right "0102203"; true when a
// configuration was saved there.
bool OpenGridColumnConfig(const QString &gridName, QWidget *parent = nullptr);

} // namespace coreui
