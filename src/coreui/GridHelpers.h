#pragma once

#include <QModelIndex>
#include <QString>

#include <functional>

class QAbstractItemView;
class QFontMetricsF;
class QTableView;
class QWidget;

namespace core
{
class MemTable;
}

namespace coreui
{

class ConfiguredGrid;

// Gives the grid the focus, scrolls to the top and selects the first row. The
// caller calls it only when the view has rows.
void FocusFirstRow(QAbstractItemView *view);

// A number as a right-aligned cell `width` pixels wide can show it: whole when
// it fits, else its right end behind "…", so that a cut number can never be
// read as a smaller one (Qt's own elision draws a cut right-aligned text where
// the whole text would have begun, which drops digits off the left edge with
// no mark). Just "…" when not even that fits.
QString FitNumberText(const QString &text, const QFontMetricsF &metrics, qreal width);

// The cell that Enter and Tab move on to from `from`: the next shown column
// of the row (in the header's order), else the first shown column of the
// next row; invalid after the last cell.
QModelIndex NextGridCell(const QTableView *view, const QModelIndex &from);

// Gives the view the shared grid styles: Tahoma 15 pixels, odd rows on the
// info-tip colour, the selection bold dark red on yellow.
void ApplyGridStyles(QTableView *view);

// The grid's current row made the table's current row (when the grid has
// one); returns the table's current row (-1 for none).
int TakeGridCurrentRow(const ConfiguredGrid *grid, core::MemTable &table);

// The record a one-record command takes, as its question names it so that
// the operator sees which one: "【" code, a space, name "】" of the table's
// current row (an empty part left out).
QString CurrentRecordCaption(const core::MemTable &table, const QString &codeColumn = QStringLiteral("tablecode"),
                             const QString &nameColumn = QStringLiteral("name"));

// Reads the rows of `view` (order `sort`, filter `where`) in a worker under
// the load wait text into `list`, which the grid shows in the order read;
// then, while the window is open, `after` on the UI thread. A failed read
// leaves the list empty and shows the grid's "加载失败" mark.
void ReadGridRows(QWidget *window, ConfiguredGrid *grid, core::MemTable &list, const QString &view,
                  const QString &sort, const QString &where, const std::function<void()> &after);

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
