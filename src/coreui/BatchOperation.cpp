/*
 * Runs one request per selected row in a worker and brings the list on screen up to date as rows
 * succeed. Selected grid rows are first turned into key-based entries, so that a row can be found
 * again after the table has changed. The batch loop sends each entry's request, collects failure
 * texts, and hands list changes and the progress count to the UI thread. A ready-made job for
 * deletions plugs into this loop; the caller passes it on to start the run.
 */
#include "coreui/BatchOperation.h"

#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/TransText.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/ConfiguredGridModel.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WaitPopup.h"
#include "coreui/WorkerShape.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <exception>
#include <memory>

namespace coreui
{

bool RequireChecked(qsizetype checkedCount, const QString &refusal)
{
    if (checkedCount > 0)
        return true;
    ShowInfo(refusal.isEmpty() ? core::TransText(QStringLiteral("请选勾选！")) : refusal);
    return false;
}

bool RequireCheckedRows(const ConfiguredGrid *grid, const QString &refusal)
{
    // A missing grid counts as zero checked rows and gets the same refusal.
    return RequireChecked(grid ? grid->selectedRows().size() : 0, refusal);
}

QList<BatchRow> SelectedRowsLastFirst(const ConfiguredGrid *grid, const QString &keyColumn)
{
    QList<BatchRow> rows;
    const core::MemTable *table = grid ? grid->table() : nullptr;
    if (!table || !table->isOpen())
        return rows;
    const int key = table->fieldIndex(keyColumn);
    if (key < 0)
        return rows;
    const QList<int> selected = grid->selectedRows();
    // Walking the selection backwards gives the last-to-first order: a selection of grid rows 0,
    // 2, 4 yields the numbers 5, 3, 1. A row the model can't map to a table row is left out.
    for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
        const int tableRow = grid->model()->tableRow(*it);
        if (tableRow < 0)
            continue;
        rows << BatchRow{*it + 1, table->integer(tableRow, key), tableRow};
    }
    return rows;
}

int FindKeyRow(const core::MemTable &table, const QString &keyColumn, const BatchRow &row)
{
    const int key = table.fieldIndex(keyColumn);
    if (key < 0)
        return -1;
    // The noted row is only a hint, since removals may have shifted the table. It counts only if
    // it is still in range and holds the same key; otherwise the whole table is scanned.
    if (row.tableRow >= 0 && row.tableRow < table.rowCount() && table.integer(row.tableRow, key) == row.key)
        return row.tableRow;
    for (int r = 0; r < table.rowCount(); ++r)
        if (table.integer(r, key) == row.key)
            return r;
    return -1;
}

QString NumberedFailureLine(int number, const QString &reason)
{
    return QStringLiteral("序号") + QString::number(number) + QStringLiteral("：") + reason + QStringLiteral("\r\n");
}

QString NumberColonFailureLine(int number, const QString &reason)
{
    return QStringLiteral("序号：") + QString::number(number) + QStringLiteral("：") + reason +
           QStringLiteral("\r\n");
}

void RunBatch(QWidget *window, ConfiguredGrid *grid, BatchJob job)
{
    // The job and the failure text are held by shared pointers because both closures below use
    // them; they stay alive as long as either closure does.
    auto shared = std::make_shared<BatchJob>(std::move(job));
    auto failures = std::make_shared<QString>();
    WorkerOptions options;
    options.waitText = shared->waitText;
    options.grid = grid ? grid->view() : nullptr;
    options.afterOff = [shared, failures](QWidget *) {
        if (shared->finished)
            shared->finished(*failures);
    };
    RunWindowWorker(window, options, [shared, failures](WorkerContext &context) {
        core::HttpClient client;
        const int total = int(shared->rows.size());
        int done = 0;
        for (const BatchRow &row : shared->rows) {
            // Checked only between rows: a request already under way is completed first. Leaving
            // the loop still stores the failures gathered so far.
            if (context.ownerGone())
                break;
            QString reason;
            try {
                reason = shared->request(client, row);
            } catch (const std::exception &e) {
                // An exception ends the run, so later rows get no request. The row that threw
                // isn't added to the done count, and rows already handled keep their results.
                context.addFailure(shared->exceptionPrefix + QString::fromUtf8(e.what()) + QStringLiteral("！\r\n"));
                break;
            }
            ++done;
            const bool ok = reason.isEmpty();
            // The callback is called without a check, so a job whose request can return a reason
            // must set failureLine. It runs in the worker and must not touch widgets. The applied,
            // progress and finished callbacks may be left empty.
            if (!ok)
                context.addFailure(shared->failureLine(row, reason));
            // The closure captures this iteration's locals by reference, so it relies on the call
            // not returning before the closure has run.
            context.ui([&]() {
                if (ok && shared->applied)
                    shared->applied(row);
                if (shared->progress)
                    shared->progress(done, total);
                // The wait window counts the rows, so a long run shows it moves on.
                if (WaitPopup *wait = WaitWindow::windowFor(context.owner()))
                    wait->textLabel()->setText(shared->waitText + QStringLiteral("(") +
                                               QString::number(done) + QLatin1Char('/') +
                                               QString::number(total) + QLatin1Char(')'));
            });
        }
        *failures = context.failures();
    });
}

BatchJob DeleteCheckedRowsJob(ConfiguredGrid *grid, core::MemTable &list, const QString &table,
                              const QString &keyColumn)
{
    BatchJob job;
    job.waitText = core::Session().WaitDeleteText;
    job.rows = SelectedRowsLastFirst(grid, keyColumn);
    // The condition is built from the column name and the numeric key, for example "ID=42". Table
    // and column are captured by value because the job outlives this function's arguments.
    job.request = [table, keyColumn](core::HttpClient &client, const BatchRow &row) {
        return core::PostDelete(client, table, keyColumn + QLatin1Char('=') + QString::number(row.key));
    };
    // The guarded pointer turns null when the grid is destroyed, while the list is held by a plain
    // pointer. The view check must therefore come before any use of the list.
    QPointer<ConfiguredGrid> view(grid);
    core::MemTable *rows = &list;
    job.applied = [view, rows, keyColumn](const BatchRow &row) {
        // The list lives as long as its window's grid.
        if (!view)
            return;
        const int at = FindKeyRow(*rows, keyColumn, row);
        if (at < 0)
            return;
        // The selection is cleared while the row still exists, because its grid position is looked
        // up from its table row. After the removal that index would refer to another row or none.
        view->view()->selectionModel()->select(view->model()->index(view->model()->gridRow(at), 0),
                                               QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        // The removal takes no row argument, so the current row has to be set first.
        rows->setCurrentRow(at);
        rows->remove();
    };
    job.failureLine = [](const BatchRow &row, const QString &reason) { return NumberedFailureLine(row.number, reason); };
    return job;
}

} // namespace coreui
