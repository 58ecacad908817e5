/*
 * Shows the log rows of one record in a grid, read by a worker when the window is first shown. The
 * caller sets RecordId and RecordKind before that moment, since the query condition is built from
 * them then. The worker fills a table of its own, and a step passed to ctx.ui moves the rows into
 * the window's table and sets up the columns.
 */
#include "OperationLogWindow.h"

#include "coreui/WindowHelpers.h"

#include "SystemLogWindow.h"
#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"
#include "core/TransText.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/GridExport.h"
#include "coreui/GridHelpers.h"
#include "coreui/WorkerShape.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

namespace {
using core::T;
} // namespace

OperationLogWindow::OperationLogWindow(QWidget *owner) : coreui::FirstShowDialog(owner), m_rows(new core::MemTable)
{
    setObjectName(QStringLiteral("operationLogWindow"));
    setWindowTitle(T("操作日志"));
    resize(505, 537);
    // The minimum width overrides the 505 set above, so the window starts at 835 by 537.
    setMinimumSize(835, 500);
    m_export = coreui::ListCommandButton(T("导出"), "exportButton", this);
    m_close = coreui::ListCommandButton(T("退出"), "closeButton", this);
    m_grid = MakeLogGrid(this, m_rows);
    auto *top = new QHBoxLayout;
    top->addWidget(m_export);
    top->addStretch();
    top->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    connect(m_export, &QPushButton::clicked, this, [this] { coreui::ExportGrid(this, m_grid); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

OperationLogWindow::~OperationLogWindow()
{
    // The grid is a child widget and is destroyed only after this body, so it must let go of the
    // table before the table is deleted.
    m_grid->setTable(nullptr);
    delete m_rows;
}

// Record 12 of kind 2 gives "billid=12 and logflag=2".
QString OperationLogWindow::RecordCondition(qint64 recordId, int recordKind)
{
    return QStringLiteral("billid=") + QString::number(recordId) + QStringLiteral(" and logflag=") +
           QString::number(recordKind);
}

void OperationLogWindow::firstShown()
{
    coreui::SizeFormToKnownWorkArea(this);
    LoadRecordLog();
}

void OperationLogWindow::LoadRecordLog()
{
    // Shared ownership keeps the rows alive for both the worker and the later window step,
    // whichever ends last.
    auto rows = std::make_shared<core::MemTable>();
    // Built before the worker starts and captured by value, so the worker does not read the
    // window's members.
    const QString condition = RecordCondition(RecordId, RecordKind);
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitLoadText;
    options.grid = m_grid->view();
    options.gridFlag = 0;
    options.afterOff = [](QWidget *owner) {
        if (auto *dialog = qobject_cast<OperationLogWindow *>(owner))
            Q_EMIT dialog->loadFinished();
    };
    coreui::RunWindowWorker(this, options, [rows, condition](coreui::WorkerContext &ctx) {
        core::HttpClient client;
        core::PostGetPackData(*rows, client, 0, QStringLiteral("v_xt_log"), QStringLiteral("*"),
                              QStringLiteral("logid asc"), 1, condition);
        ctx.ui([&ctx, rows] {
            auto *dialog = qobject_cast<OperationLogWindow *>(ctx.owner());
            if (!dialog)
                return;
            // The rows move into the existing table, so the pointer the grid was given at
            // construction stays valid.
            dialog->m_rows->takeOver(*rows);
            // A product's log has no bill number.
            ShowLogColumns(dialog->m_grid, dialog->RecordKind != 1);
            coreui::ClearGridSort(dialog->m_grid);
            coreui::FitColumnsToContents(dialog->m_grid);
        });
    });
}

} // namespace shell
