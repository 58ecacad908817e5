#pragma once

#include <QDateTime>
#include <QString>

class QWidget;

namespace coreui
{

class ConfiguredGrid;

// The formats of the grid export, in the order of the save dialog's filters.
enum class GridExportFormat { Xlsx = 1, Xls = 2, Text = 3, Html = 4, Xml = 5 };

// Exports the rows of the grid to a file the operator chooses: "当前无数据！"
// for an empty grid, "请选勾选！" for a grid with check boxes and none checked;
// the save dialog with the proposed name and the five
// formats; the overwrite question; the file; the success message with the
// file name. A failed export says so ("导出失败！") instead of ending silently.
void ExportGrid(QWidget *captionSource, ConfiguredGrid *grid);

// The proposed file name: the caption source's caption, "_" and the tab's
// caption when the grid lies directly on a tab page, "_" and the time as
// "yyyyMMddhhmmss".
QString ProposedExportName(QWidget *captionSource, const ConfiguredGrid *grid, const QDateTime &now);

// Writes the grid's rows (all rows in the grid's order, or only the selected
// rows when the grid shows check boxes on its rows) with a header row of the
// column captions. Workbooks keep numbers as numbers and dates as dates; the
// text format separates values by "," and quotes a value that holds a comma, a
// quote or a line break.
bool WriteGridExport(const ConfiguredGrid *grid, const QString &path, GridExportFormat format,
                     QString *error = nullptr);

} // namespace coreui
