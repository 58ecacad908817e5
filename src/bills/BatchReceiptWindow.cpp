/*
 * Lets the operator check customers in a list, fill in one receipt and save it for each of them in
 * a worker. A category click builds the where text and reloads the list; a save gathers the
 * checked rows, header, totals and lines on the UI thread and passes them to a batch job. The
 * job's callbacks share one record of the run, which feeds the progress display, the unchecking of
 * saved customers and the closing report. Since the window can be closed while work is running,
 * callbacks that come back later hold it through a QPointer, and a running flag keeps a second
 * batch from starting.
 */
#include "bills/BatchReceiptWindow.h"

#include "bills/BatchReceiptFrame.h"
#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/Rights.h"
#include "core/SearchWhere.h"
#include "core/ServerRequest.h"
#include "coreui/ClientEvents.h"
#include "coreui/ActivityIndicator.h"
#include "coreui/BatchOperation.h"
#include "coreui/CategoryTree.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/GridCfgLoader.h"
#include "coreui/GridHelpers.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WindowHelpers.h"
#include "coreui/WorkerShape.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace bills
{

BatchReceiptWindow::BatchReceiptWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("batchReceiptWindow"));
    setWindowTitle(QStringLiteral("批量收据开单"));
    // Closing destroys the window, so work finished later may find it gone; that is why the
    // callbacks below test self first.
    setAttribute(Qt::WA_DeleteOnClose);
    coreui::SizeFormToWorkArea(this);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // The strip that opens the category panel.
    m_stripButton = new QToolButton(this);
    m_stripButton->setObjectName(QStringLiteral("searchStripButton"));
    m_stripButton->setToolTip(QStringLiteral("点击查询客户信息"));
    m_stripButton->setFixedSize(20, 100);
    connect(m_stripButton, &QToolButton::clicked, this, &BatchReceiptWindow::toggleCategoryPanel);
    auto *strip = new QVBoxLayout;
    strip->addWidget(m_stripButton);
    strip->addStretch(1);
    layout->addLayout(strip);

    // The category panel, closed at first.
    auto *categoryTabs = new QTabWidget(this);
    m_categoryPanel = categoryTabs;
    m_categoryPanel->setObjectName(QStringLiteral("categoryPanel"));
    m_categoryPanel->setFixedWidth(200);
    const coreui::CategoryPage category = coreui::MakeCategoryPage(categoryTabs);
    category.layout->setContentsMargins(2, 2, 2, 2);
    m_tree = category.tree;
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_treeBusy = category.busy;
    categoryTabs->addTab(category.page, QStringLiteral("类别"));
    m_categoryPanel->hide();
    layout->addWidget(m_categoryPanel);
    coreui::AttachCategoryTreeMenu(m_tree, this, [this] { loadCustomerCategories(); });
    connect(m_tree, &QTreeWidget::itemClicked, this, &BatchReceiptWindow::categoryClicked);

    // The customers to bill.
    auto *customerTabs = new QTabWidget(this);
    m_customerPanel = customerTabs;
    m_customerPanel->setObjectName(QStringLiteral("customerPanel"));
    auto *customerPage = new QWidget(customerTabs);
    auto *customerLayout = new QVBoxLayout(customerPage);
    customerLayout->setContentsMargins(2, 2, 2, 2);
    m_customerGrid = new coreui::ConfiguredGrid(customerPage);
    m_customerGrid->setObjectName(QStringLiteral("customerGrid"));
    coreui::ApplyGridStyles(m_customerGrid->view());
    m_customerGrid->view()->setToolTip(QStringLiteral("单击右键更多操作......"));
    m_customerGrid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_customerGrid->setRowCheckBoxes(true);
    // The grid works on the member table itself, so the destructor has to detach it again.
    m_customerGrid->setTable(&m_customers);
    customerLayout->addWidget(m_customerGrid, 1);
    m_customerBusy = new coreui::ActivityIndicator(customerPage);
    m_customerBusy->setObjectName(QStringLiteral("customerBusy"));
    coreui::ShowBusy(m_customerBusy, false);
    customerLayout->addWidget(m_customerBusy, 0, Qt::AlignHCenter);
    customerTabs->addTab(customerPage, QStringLiteral("勾选客户列表"));
    layout->addWidget(m_customerPanel);
    m_customerMenu = new QMenu(this);
    coreui::AddRefreshAction(m_customerMenu, m_customerGrid, [this] { loadCustomerList(); });
    m_customerMenu->addAction(QStringLiteral("表格列配置"), this, &BatchReceiptWindow::configureCustomerGrid);
    coreui::AttachContextMenu(m_customerGrid->view(), m_customerMenu);

    m_frame = new BatchReceiptFrame(this);
    layout->addWidget(m_frame, 1);
    connect(m_frame, &BatchReceiptFrame::newBatchStarted, this, &BatchReceiptWindow::startNewBatch);
    connect(m_frame, &BatchReceiptFrame::saveRequested, this, &BatchReceiptWindow::saveBatch);
    connect(m_frame, &ReceiptFrameBase::closeRequested, this, &QWidget::close);
}

BatchReceiptWindow::~BatchReceiptWindow()
{
    // Members are destroyed before the QWidget base deletes its children, so without this the grid
    // would outlive the table it points to.
    m_customerGrid->setTable(nullptr);
}

void BatchReceiptWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the window is hidden and shown; a second setup would reset
    // the receipt being entered.
    if (m_started)
        return;
    m_started = true;
    m_stripButton->setText(QStringLiteral("快\n速\n搜\n索"));
    // Flag and sale id are set before InitBillInfo, which fills the frame: 0 and 0 stand for a new
    // receipt here, while the edit dialog passes 1 and a stored id.
    m_frame->setEditBillFlag(0);
    m_frame->setCurrentSaleId(0);
    m_frame->InitBillInfo(); // the header defaults, the line grid and the customer list
    loadCustomerCategories();
}

void BatchReceiptWindow::startNewBatch()
{
    // A new batch lists no customer until a category is clicked.
    m_baseCondition = QStringLiteral(" a.companyid<0");
    // The setup ends by reading the customer list, so the condition has to be in place before it
    // starts.
    setUpCustomerGrid();
}

void BatchReceiptWindow::setUpCustomerGrid()
{
    QPointer<BatchReceiptWindow> self = this;
    // The list is read only after the column configuration has been dealt with. The callback's
    // text is not looked at, so the read follows whatever it says.
    coreui::StartGridCfgLoad(this, m_customerGrid, QStringLiteral("批量收据主项1"), [self](const QString &) {
        if (self)
            self->loadCustomerList();
    });
}

void BatchReceiptWindow::configureCustomerGrid()
{
    if (coreui::OpenGridColumnConfig(QStringLiteral("批量收据主项1"), this))
        setUpCustomerGrid();
}

void BatchReceiptWindow::toggleCategoryPanel()
{
    // isHidden tells only whether the panel itself was hidden, so the toggle also works while the
    // window is not on screen; isVisible would be false then in both cases.
    m_categoryPanel->setVisible(m_categoryPanel->isHidden());
}

void BatchReceiptWindow::loadCustomerCategories()
{
    QPointer<BatchReceiptWindow> self = this;
    coreui::WorkerOptions options; // the tree's own indicator, the window stays usable
    // Runs after the worker's end: the indicator goes off first, so whoever waits for the signal
    // finds the tree idle.
    options.afterOff = [self](QWidget *) {
        if (!self)
            return;
        coreui::ShowBusy(self->m_treeBusy, false);
        Q_EMIT self->categoriesLoaded();
    };
    coreui::RunWindowWorker(this, options, [self](coreui::WorkerContext &context) {
        context.ui([&]() { coreui::ShowBusy(self->m_treeBusy, true); });
        core::HttpClient client;
        core::MemTable rows;
        coreui::LoadCategoryRows(rows, client, QStringLiteral("aa_companytype"));
        // The rows are local to the worker and captured by reference, so this step has to be
        // complete before the worker returns.
        context.ui([&]() { coreui::FillCategoryTree(rows, true, self->m_tree, QStringLiteral("companytypeid")); });
    });
}

void BatchReceiptWindow::categoryClicked()
{
    if (m_tree->selectedItems().isEmpty())
        return;
    // Replaces the condition that matches no customer. It stays until the next new batch, so a
    // later refresh reads the selected category again.
    m_baseCondition = QStringLiteral("1=1");
    loadCustomerList();
}

void BatchReceiptWindow::loadCustomerList()
{
    // The root "全部" lists every customer in use; a category those under it.
    const QList<QTreeWidgetItem *> selected = m_tree->selectedItems();
    const coreui::NODEDATA node = selected.isEmpty() ? coreui::NODEDATA{} : coreui::NodeDataOf(selected.first());
    // With nothing selected the level code is empty as well, and the base condition alone decides:
    // before the first category click the list therefore stays empty.
    const QString levelCode =
        selected.isEmpty() || selected.first() == m_tree->topLevelItem(0) ? QString() : node.levelcode;
    m_customerCondition = core::DirectoryWhere(m_baseCondition, core::StatusFilter::InUse,
                                               QStringLiteral("a.useflag"), levelCode, QStringLiteral("a.levelcode"));
    // The worker gets its own copy, because another click may change the member while the request
    // is under way.
    const QString condition = m_customerCondition;
    QPointer<BatchReceiptWindow> self = this;
    coreui::WorkerOptions options;
    options.grid = m_customerGrid->view();
    options.afterOff = [self](QWidget *) {
        if (!self)
            return;
        coreui::ShowBusy(self->m_customerBusy, false);
        Q_EMIT self->customersLoaded();
    };
    coreui::RunWindowWorker(this, options, [self, condition](coreui::WorkerContext &context) {
        context.ui([&]() { coreui::ShowBusy(self->m_customerBusy, true); });
        // Filled away from the UI thread and handed over in one step below, so the grid does not
        // show a half-read list.
        core::MemTable rows;
        core::HttpClient client;
        core::PostGetPackData(rows, client, 0, QStringLiteral("v_aa_companylist a"), QStringLiteral("*"),
                              QStringLiteral("companyid asc"), 1, condition);
        context.ui([&]() {
            self->m_customers.takeOver(rows);
            coreui::ClearGridSort(self->m_customerGrid);
        });
    });
}

// --- The batch ----------------------------------------------------------------

void BatchReceiptWindow::saveBatch()
{
    // The slot can be called without the button, so the button's state is tested too: after a
    // complete batch it is off and the same customers are not billed twice.
    if (m_running || !m_frame->batchSaveButton()->isEnabled())
        return;
    if (!core::HasRight(QStringLiteral("0101303"))) {
        coreui::ShowInfo(core::MissingRightMessage(QString::fromUtf16(core::kStaffMenuPath), QStringLiteral("收据开单"),
                                                   QStringLiteral("新增")));
        return;
    }
    // The customer list is checked before the question, so that its answer
    // is never asked for in vain.
    if (m_customers.rowCount() == 0) {
        coreui::ShowInfo(QStringLiteral("客户列表不能为空，请查询！"));
        return;
    }
    if (!coreui::RequireCheckedRows(m_customerGrid, QStringLiteral("请先勾选客户列表！")))
        return;
    if (!coreui::ShowQuestion(QStringLiteral("是否确定批量保存当前已勾选客户列表的收据？")))
        return;
    core::MemTable &lines = m_frame->lines();
    // A line still being edited is posted first, so that the check, the totals and the snapshot
    // all include what was typed last.
    if (lines.state() == core::MemTable::EditState::Edit || lines.state() == core::MemTable::EditState::Insert)
        lines.post();
    const QList<int> checked = m_customerGrid->selectedRows();
    BatchReceipt batch;
    if (!m_frame->checkBatchLines(batch.totalQty, batch.totalAmt))
        return;
    // Without the right the question is not asked and the flag is 0; with it, only a yes gives 1.
    batch.passFlag =
        core::HasRight(QStringLiteral("0101306")) && coreui::ShowQuestion(QStringLiteral("是否审核该单？")) ? 1 : 0;
    // The snapshot the worker works on: taken here, on the UI thread.
    batch.header = m_frame->currentHeader();
    batch.operatorName = core::Session().OperatorName;
    batch.currencySign = core::Session().amtunit;
    QList<int> tableRows;
    QList<int> numbers;
    for (int gridRow : checked) {
        // A sorted grid shows rows in another order than the table holds them. If the first grid
        // row shows table row 5, the data comes from row 5 while the customer is numbered 1, the
        // position the operator sees.
        tableRows << m_customerGrid->model()->tableRow(gridRow);
        numbers << gridRow + 1;
    }
    runBatch(batch, BatchCustomersOf(m_customers, tableRows, numbers));
}

void BatchReceiptWindow::runBatch(const BatchReceipt &batch, const QList<BatchCustomer> &customers)
{
    // What one batch needs from start to end. The job's callbacks share its ownership, so it lives
    // on after runBatch returns and even after the window is closed.
    struct Run
    {
        BatchReceipt batch;
        QHash<qint64, BatchCustomer> customers;
        core::MemTable lines;
        BatchTally tally;
        QStringList order; // names in the order of the batch
    };
    auto run = std::make_shared<Run>();
    run->batch = batch;
    SnapshotLines(m_frame->lines(), run->lines);
    coreui::BatchJob job;
    job.waitText = core::Session().WaitSaveText;
    for (const BatchCustomer &c : customers) {
        // The company id is the only link from a job row back to its customer, so ids have to be
        // unique within a batch; a repeated id would leave just the last entry here.
        run->customers.insert(c.companyId, c);
        run->order << c.name;
        job.rows << coreui::BatchRow{c.number, c.companyId, -1};
    }
    run->tally.total = int(customers.size());
    // Worker: only the snapshot; the customer list and lines stay the UI thread's.
    job.request = [run, send = m_sendReceipt](core::HttpClient &client, const coreui::BatchRow &row) {
        return send(client, run->batch, run->customers.value(row.key), run->lines);
    };
    QPointer<BatchReceiptWindow> self = this;
    job.applied = [self, run](const coreui::BatchRow &row) {
        // Counted even when the window is gone, because the receipt exists on the server and the
        // end of the batch still has to announce it.
        ++run->tally.saved;
        // Saved: a second save after refusals must not bill this customer again.
        if (self)
            self->uncheckCustomer(row.key);
    };
    job.progress = [self, run](int done, int total) {
        // Job rows and the name list are filled in the same order, so this count also marks the
        // place in the names where the customers not reached begin.
        run->tally.reached = done;
        if (self)
            self->m_frame->showProgress(done, total);
    };
    job.failureLine = [](const coreui::BatchRow &row, const QString &reason) {
        return coreui::NumberedFailureLine(row.number, reason);
    };
    job.exceptionPrefix = QStringLiteral("批量保存中断：");
    job.finished = [self, run](const QString &failures) {
        // Sent before the window is tested: other views must learn of new receipts even if this
        // window was closed meanwhile.
        if (run->tally.saved > 0)
            Q_EMIT coreui::ClientEvents::instance().receiptsChanged();
        if (!self)
            return;
        self->m_running = false;
        self->m_frame->hideProgress();
        // The last two parts of the tally are known only now and must be set before the report
        // reads them. With 5 customers and 3 reached, mid(3) gives the fourth and fifth names;
        // with all 5 reached it gives an empty list.
        run->tally.failures = !failures.isEmpty();
        run->tally.notReached = run->order.mid(run->tally.reached);
        const BatchReport report = ReportBatch(run->tally);
        if (!report.message.isEmpty())
            coreui::ShowInfo(report.message);
        if (report.disableSave) {
            self->m_frame->batchSaveButton()->setEnabled(false);
            // Every checked customer has the receipt: nothing is left unsaved.
            self->m_frame->markUnchanged();
        }
        Q_EMIT self->batchFinished();
    };
    // Set before the start, since the finished callback clears it; set afterwards, it could stay
    // on for a batch that had already ended.
    m_running = true;
    coreui::RunBatch(this, m_customerGrid, std::move(job));
}

// Looks the customer up by id and not by a remembered row, because the list may have been reloaded
// or sorted since the batch began. Deselecting the grid row is what unchecks it, as the save takes
// its customers from the selected rows.
void BatchReceiptWindow::uncheckCustomer(qint64 companyId)
{
    const int key = m_customers.fieldIndex(u"companyid");
    QItemSelectionModel *selection = m_customerGrid->view()->selectionModel();
    if (key < 0 || !selection)
        return;
    for (int row = 0; row < m_customers.rowCount(); ++row) {
        if (m_customers.integer(row, key) != companyId)
            continue;
        const int gridRow = m_customerGrid->model()->gridRow(row);
        // A negative row means the customer is not shown in the grid at present, so there is
        // nothing to deselect.
        if (gridRow >= 0)
            selection->select(m_customerGrid->model()->index(gridRow, 0),
                              QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
}

// --- Window -------------------------------------------------------------------

void BatchReceiptWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Goes through closeEvent, so the question about unsaved changes is asked here as well.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool BatchReceiptWindow::hasUnsavedWork()
{
    return m_frame->hasUnsavedChanges();
}

bool BatchReceiptWindow::mayDropUnsavedWork()
{
    return m_frame->mayDiscard();
}

void BatchReceiptWindow::closeEvent(QCloseEvent *event)
{
    m_frame->answerClose(event);
}

void BatchReceiptWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    coreui::EnsureMinFormSize(this);
    // The list takes a third of what is left after 210 pixels: a width of 1110 gives 300. The
    // lower bound of 0 keeps a very narrow window from asking for a negative width.
    m_customerPanel->setFixedWidth(qMax(0, (width() - 210) / 3));
}

} // namespace bills
