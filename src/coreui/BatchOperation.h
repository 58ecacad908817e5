#pragma once

#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace core
{
class HttpClient;
class MemTable;
} // namespace core

namespace coreui
{

class ConfiguredGrid;

// One selected row of a list that a batch handles.
struct BatchRow {
    int number = 0;    // its position in the grid from 1 (the number the indicator shows)
    qint64 key = 0;    // its key value
    int tableRow = -1; // where it stood in the list table when the batch began
};

// The check that opens every command over the grid's checked rows: false,
// after "请选勾选！" (or the command's own `refusal`), when no row is checked,
// so that the command stops before its question, file dialog or request.
bool RequireCheckedRows(const ConfiguredGrid *grid, const QString &refusal = QString());
// The same for a list that counts its checked items itself.
bool RequireChecked(qsizetype checkedCount, const QString &refusal = QString());

// The checked rows of a grid with their keys, from the last to the first, so
// that removing a row never shifts a row still to do.
QList<BatchRow> SelectedRowsLastFirst(const ConfiguredGrid *grid, const QString &keyColumn);

// The row of the table whose key column holds `key`: the row the batch noted
// when it still holds that key, else the first row that does; -1 for none.
int FindKeyRow(const core::MemTable &table, const QString &keyColumn, const BatchRow &row);

// The failure lines of the failed-records notice.
QString NumberedFailureLine(int number, const QString &reason);      // "序号3：删除失败！\r\n"
QString NumberColonFailureLine(int number, const QString &reason);   // "序号：3：保存失败！\r\n"

// A batch over selected rows: one request per row, in the order given, in a
// worker under the wait window (which counts the rows done); each success is
// applied to the list on the UI thread; each refusal adds its line; a failure
// thrown while handling a row adds exceptionPrefix + its message + "！" and
// ends the run. At the end the window is enabled again, `finished` runs, and
// the failed-records notice lists the lines when there are any.
struct BatchJob {
    QString waitText;
    QList<BatchRow> rows;
    // Worker: the row's request; an empty text is success, any other the reason.
    std::function<QString(core::HttpClient &client, const BatchRow &row)> request;
    // UI thread: the list after one success.
    std::function<void(const BatchRow &row)> applied;
    // UI thread, after every row handled (saved or refused): rows done of all.
    std::function<void(int done, int total)> progress;
    // The line of a refused row.
    std::function<QString(const BatchRow &row, const QString &reason)> failureLine;
    QString exceptionPrefix = QStringLiteral("操作失败：");
    // UI thread, after the wait window and before the notice: the lines of the run.
    std::function<void(const QString &failures)> finished;
};
void RunBatch(QWidget *window, ConfiguredGrid *grid, BatchJob job);

// The deletion of the grid's checked rows of `table` through AA_Delete1, one
// request per row by `keyColumn`, under the delete wait text: a deleted row
// leaves `list` and the selection; a refusal is listed "序号n：…". The caller
// adds `finished` (and may wrap the request).
BatchJob DeleteCheckedRowsJob(ConfiguredGrid *grid, core::MemTable &list, const QString &table,
                              const QString &keyColumn);

} // namespace coreui
