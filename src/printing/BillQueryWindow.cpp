/*
 * Pages through receipts read from the server and runs commands on them. The first show loads the
 * column settings, their completion starts the list read, the filled list focuses a row, and that
 * row change reads the bill's lines. The tree node and the search condition are joined into one
 * where text for the page read. Commands work on the focused row (edit, copy, log) or on the
 * checked rows (operations, print, image export). Worker reads of lines and single bills fill
 * tables of their own, and m_loaded and m_currentBill decide whether a row change or a late answer
 * still counts.
 */
#include "printing/BillQueryWindow.h"

#include "core/BillSearch.h"
#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/RecordSave.h"
#include "core/Rights.h"
#include "core/SearchWhere.h"
#include "core/ServerRequest.h"
#include "coreui/ActivityIndicator.h"
#include "coreui/BatchOperation.h"
#include "coreui/ClientData.h"
#include "coreui/ClientEvents.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/GridCfgLoader.h"
#include "coreui/GridExport.h"
#include "coreui/GridHelpers.h"
#include "coreui/MessageBoxes.h"
#include "coreui/PagingBar.h"
#include "coreui/SearchRow.h"
#include "coreui/WindowHelpers.h"
#include "coreui/WorkerShape.h"
#include "printing/BillPrintService.h"
#include "printing/PrintTemplateStore.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace printing
{

namespace
{

const QString kListView = QStringLiteral("v_ss_sale a");
const QString kKey = QStringLiteral("saleid");
const QString kMasterGridName = QStringLiteral("收据查询主项");
const QString kLinesGridName = QStringLiteral("收据查询明细1");
const char kListTip[] = "单击右键更多操作......";

// The query only shows: every column read-only, and the combo-box columns
// (the line remarks' list of the receipt window, which shares the lines'
// layout) plain text.
void ShowOnly(coreui::ConfiguredGrid *grid)
{
    // This is a copy of the grid's columns, so the changes made in the loop take effect when the
    // list is handed back to setColumns.
    QList<coreui::GridColumn> columns = grid->columns();
    for (coreui::GridColumn &c : columns) {
        c.readOnly = true;
        if (coreui::EditorKind(c.kind) == coreui::EditorKind::ComboBox)
            c.kind = int(coreui::EditorKind::Text);
    }
    grid->setColumns(columns);
}

// The re-read of one bill: the list's columns, by its key.
core::PackDataResult ReadOneBill(core::MemTable &target, core::HttpClient &client, const QString &columns,
                                 qint64 saleId)
{
    // The condition holds the bare number: bill 57 gives "saleid=57". The id is an integer, so it
    // needs no quoting.
    return core::PostGetPackData(target, client, 0, kListView, columns, QStringLiteral("saleid desc"), 1,
                                 QStringLiteral("saleid=") + QString::number(saleId));
}

} // namespace

// Builds the widgets, menus and connections but starts no grid setup and no list read; showEvent
// does that once the window is shown.
BillQueryWindow::BillQueryWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BillQueryWindow"));
    setWindowTitle(QStringLiteral("收据查询"));
    const coreui::TreeListFrame frame = coreui::MakeTreeListFrame(this);
    QTabWidget *treePages = frame.treePages;
    QWidget *right = frame.right;
    QVBoxLayout *rightLayout = frame.rightLayout;

    // Left: the date and state tree.
    m_tree = new QTreeWidget(treePages);
    m_tree->setObjectName(QStringLiteral("dateTree"));
    m_tree->setHeaderHidden(true);
    // The captions become children of one root item in the order they are delivered. showEvent
    // takes the first child as today's node, so that order matters.
    auto *root = new QTreeWidgetItem(m_tree, {core::BillTreeRootCaption()});
    for (const QString &caption : core::BillTreeNodeCaptions())
        new QTreeWidgetItem(root, {caption});
    m_tree->expandAll();
    treePages->addTab(m_tree, QStringLiteral("日期范围"));

    // Right: the search bar, the list, the lines.
    auto *searchRow = new QHBoxLayout;
    m_search = new coreui::SearchRow(searchRow, core::BillSearchModes(), right);
    // The stretch takes the free width, so the four buttons added after it stand at the right end
    // of the bar.
    searchRow->addStretch(1);
    m_auditButton = coreui::ListCommandButton(QStringLiteral("审核"), "auditButton", right);
    m_printButton = coreui::ListCommandButton(QStringLiteral("打印"), "printButton", right);
    m_deleteButton = coreui::ListCommandButton(QStringLiteral("删除"), "deleteButton", right);
    m_closeButton = coreui::ListCommandButton(QStringLiteral("退出"), "closeButton", right);
    for (QPushButton *b : {m_auditButton, m_printButton, m_deleteButton, m_closeButton})
        searchRow->addWidget(b);
    rightLayout->addLayout(searchRow);

    auto *gridSplitter = new QSplitter(Qt::Vertical, right);
    m_masterGrid = new coreui::ConfiguredGrid(gridSplitter);
    m_masterGrid->setObjectName(QStringLiteral("masterGrid"));
    // The grid holds a pointer to the window's own table, not a copy, which is why the destructor
    // has to detach it.
    m_masterGrid->setTable(&m_bills);
    m_masterGrid->setRowCheckBoxes(true);
    m_masterGrid->view()->setToolTip(QString::fromUtf8(kListTip));
    coreui::ApplyGridStyles(m_masterGrid->view());
    // Colours a cell by its field, its text and the state of its bill. The position of billstate
    // is looked up at each call because the read columns follow the grid's settings: when the
    // field is absent, the state passed on is an empty text. A null value is passed on as an empty
    // text too.
    m_masterGrid->model()->setCellStyle([this](int tableRow, int column, int role) -> QVariant {
        const int field = m_masterGrid->model()->sourceField(column);
        const int state = m_bills.fieldIndex(u"billstate");
        if (tableRow < 0 || field < 0)
            return {};
        const QVariant value = m_bills.value(tableRow, field);
        return BillCellLook(m_bills.field(field).name, value.isNull() ? QString() : value.toString(),
                            state < 0 ? QString() : m_bills.value(tableRow, state).toString(), role,
                            palette().color(QPalette::Button));
    });

    auto *linesPages = new QTabWidget(gridSplitter);
    auto *linesPage = new QWidget(linesPages);
    auto *linesLayout = new QVBoxLayout(linesPage);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    m_linesGrid = new coreui::ConfiguredGrid(linesPage);
    m_linesGrid->setObjectName(QStringLiteral("linesGrid"));
    m_linesGrid->setTable(&m_lines);
    m_linesGrid->setRowCheckBoxes(true);
    m_linesGrid->view()->setToolTip(QString::fromUtf8(kListTip));
    coreui::ApplyGridStyles(m_linesGrid->view());
    linesLayout->addWidget(m_linesGrid, 1);
    m_linesBusy = new coreui::ActivityIndicator(linesPage);
    m_linesBusy->setObjectName(QStringLiteral("linesBusy"));
    // Hidden until loadLines starts a worker; the same call with true shows it again.
    coreui::ShowBusy(m_linesBusy, false);
    linesLayout->addWidget(m_linesBusy, 0, Qt::AlignHCenter);
    linesPages->addTab(linesPage, QStringLiteral("收据明细"));
    // Weights the list over the lines, 3 to 2, when height is shared out. Qt multiplies these
    // factors by the initial sizes, so the real ratio can differ.
    gridSplitter->setStretchFactor(0, 3);
    gridSplitter->setStretchFactor(1, 2);
    rightLayout->addWidget(gridSplitter, 1);
    coreui::FinishTreeListFrame(frame, 160, 900);

    m_bar = new coreui::PagingBar(this);
    frame.outer->addWidget(m_bar);

    // The list's menu.
    m_listMenu = new QMenu(this);
    coreui::AddRefreshAction(m_listMenu, this, [this] { reloadList(); });
    m_listMenu->addSeparator();
    m_listMenu->addAction(QStringLiteral("反审核"), this, [this] { runOperation(BillOperationKind::UnAudit); });
    m_listMenu->addAction(QStringLiteral("作废"), this, [this] { runOperation(BillOperationKind::Void); });
    m_listMenu->addAction(QStringLiteral("反作废"), this, [this] { runOperation(BillOperationKind::UnVoid); });
    m_listMenu->addSeparator();
    m_listMenu->addAction(QStringLiteral("复制单据"), this, &BillQueryWindow::copyBill);
    m_listMenu->addAction(QStringLiteral("修改单据"), this, &BillQueryWindow::editBill);
    m_listMenu->addAction(QStringLiteral("操作日志"), this, &BillQueryWindow::showBillLog);
    m_listMenu->addSeparator();
    m_listMenu->addAction(QStringLiteral("导出数据"), this, &BillQueryWindow::exportList);
    m_imagesAction = m_listMenu->addAction(QStringLiteral("导出打印图片"), this, &BillQueryWindow::exportPrintImages);
    // After a confirmed change only this grid's columns are built again. The list is then read
    // anew, because the fields asked from the server come from those columns.
    m_listMenu->addAction(QStringLiteral("表格列配置"), this, [this] {
        if (coreui::OpenGridColumnConfig(kMasterGridName, this))
            buildGrids(GridSetup::Master);
    });
    // Runs after the last action has been added, so none is missed. The name comes from the
    // caption: "作废" becomes "list:作废".
    for (QAction *a : m_listMenu->actions())
        if (!a->isSeparator())
            a->setObjectName(QStringLiteral("list:") + a->text());
    coreui::AttachContextMenu(m_masterGrid->view(), m_listMenu);
    m_linesMenu = new QMenu(this);
    m_linesMenu->addAction(QStringLiteral("表格列配置"), this, [this] {
        if (coreui::OpenGridColumnConfig(kLinesGridName, this))
            buildGrids(GridSetup::Lines);
    });
    coreui::AttachContextMenu(m_linesGrid->view(), m_linesMenu);
    // Stays empty until showPrintMenu fills it.
    m_printMenu = new QMenu(this);
    m_printMenu->setObjectName(QStringLiteral("printMenu"));

    // The print-image export needs its dialog, which another area registers.
    auto updateImages = [this] {
        m_imagesAction->setEnabled(coreui::FactoryRegistry::has(QString::fromLatin1(coreui::factory::PrintImageExport)));
    };
    // The direct call covers what is registered already; the connection below follows later
    // changes.
    updateImages();
    connect(&coreui::FactoryRegistry::instance(), &coreui::FactoryRegistry::changed, this, updateImages);

    // Hands over the caption instead of the item, so that a click and a call from code take the
    // same way through selectNode.
    connect(m_tree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { selectNode(item ? item->text(0) : QString()); });
    m_query.follow(this, m_search, m_bar);
    connect(m_auditButton, &QPushButton::clicked, this, [this] { runOperation(BillOperationKind::Audit); });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { runOperation(BillOperationKind::Delete); });
    connect(m_printButton, &QPushButton::clicked, this, &BillQueryWindow::showPrintMenu);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    // The index sent with the double click is dropped, since editBill works on the focused row.
    connect(m_masterGrid->view(), &QAbstractItemView::doubleClicked, this, [this] { editBill(); });
    // The connection belongs to the present selection model. A Qt view gets a new one when its
    // model is replaced, and the lines would then stop following the cursor unless this is
    // connected again.
    connect(m_masterGrid->view()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &BillQueryWindow::currentRowChanged);
}

// m_bills and m_lines are destroyed right after this body, while the child widgets go later, in
// the QWidget destructor. Without the detaching, the grids would for that time point at tables
// that no longer exist.
BillQueryWindow::~BillQueryWindow()
{
    // The grids let go of their tables before the tables go.
    m_masterGrid->setTable(nullptr);
    m_linesGrid->setTable(nullptr);
}

void BillQueryWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the window appears; the first list and the starting node are
    // set up once, so a window shown again keeps its state.
    if (m_started)
        return;
    m_started = true;
    m_search->modeBox()->setCurrentIndex(0);
    // Today's bills first.
    QTreeWidgetItem *today = m_tree->topLevelItem(0)->child(0);
    // The node has to be current before the grids are set up, because loadList takes its caption
    // for the where text. setCurrentItem does not emit itemClicked, so no extra read starts here.
    m_tree->setCurrentItem(today);
    m_query.reset();
    buildGrids(GridSetup::Both);
}

void BillQueryWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Enter in the mode box moves on to the search text without starting a search.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_search->modeBox()->hasFocus()) {
        m_search->searchBox()->setFocus();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Loads column settings and then the data that depends on them. Both runs master, lines, list
// read; Master runs master, list read; Lines runs lines and then reads the current bill's lines
// again.
void BillQueryWindow::buildGrids(GridSetup kind)
{
    // The callbacks test this pointer first, so a window destroyed before they run is not touched.
    QPointer<BillQueryWindow> self(this);
    auto lines = [self, kind](const QString &) {
        if (!self)
            return;
        ShowOnly(self->m_linesGrid);
        self->m_linesColumns = self->m_linesGrid->fieldList(QStringLiteral("saleid,saledetailid"));
        if (kind == GridSetup::Lines)
            self->loadLines();
        else
            self->loadList();
    };
    if (kind == GridSetup::Lines) {
        coreui::StartGridCfgLoad(this, m_linesGrid, kLinesGridName, lines);
        return;
    }
    // With Both, the lines' settings start from inside this callback, not beside it. The list read
    // therefore comes after both layouts, and the first lines read, which follows from it, already
    // knows its columns.
    coreui::StartGridCfgLoad(this, m_masterGrid, kMasterGridName, [self, kind, lines](const QString &result) {
        if (!self)
            return;
        self->columnsBuilt();
        if (kind == GridSetup::Both)
            coreui::StartGridCfgLoad(self, self->m_linesGrid, kLinesGridName, lines);
        else
            self->loadList();
        Q_UNUSED(result);
    });
}

// Run after each load of the master settings. ShowOnly hands the grid a changed set of columns, so
// the field list and the state items are taken care of after it.
void BillQueryWindow::columnsBuilt()
{
    ShowOnly(m_masterGrid);
    // saleid and billtype are named because rowOfBill, editBill and copyBill look them up in
    // m_bills by name. Without saleid, focusedValue returns 0 and no lines, edit or copy would be
    // possible.
    m_masterColumns = m_masterGrid->fieldList(QStringLiteral("saleid,billtype"));
    SetBillStateItems(m_masterGrid);
}

void BillQueryWindow::selectNode(const QString &caption)
{
    // A node drops the search condition; the search box keeps its text.
    const QList<QTreeWidgetItem *> found = m_tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    // After a click the node is current already; a call from code gets it selected here. An
    // unknown caption leaves the selection alone, and the query restarts all the same.
    if (!found.isEmpty() && m_tree->currentItem() != found.first())
        m_tree->setCurrentItem(found.first());
    // "1=1" is true for every row, so the tree node alone narrows the list.
    m_query.restartWith(QStringLiteral("1=1"));
}

void BillQueryWindow::search()
{
    m_search->search();
}

QComboBox *BillQueryWindow::searchModeBox() const
{
    return m_search->modeBox();
}

QLineEdit *BillQueryWindow::searchBox() const
{
    return m_search->searchBox();
}

void BillQueryWindow::page(core::PageAction action)
{
    m_query.page(action);
}

// Leaves the page, the node and the search condition as they are.
void BillQueryWindow::reloadList()
{
    loadList();
}

void BillQueryWindow::loadList()
{
    // While this is false, currentRowChanged returns at once, so cursor moves caused by the rows
    // being replaced do not ask for lines.
    m_loaded = false;
    QTreeWidgetItem *node = m_tree->currentItem();
    // Put together afresh for each read from the query's condition and the current node's caption.
    // Without a current node the caption is empty.
    m_fullWhere = core::BillListWhere(m_query.baseWhere(), node ? node->text(0) : QString());
    QPointer<BillQueryWindow> self(this);
    // An empty field list, as before the first column setup, asks for all columns.
    const QString columns = m_masterColumns.isEmpty() ? QStringLiteral("*") : m_masterColumns;
    coreui::StartPageRead(this, m_masterGrid, &m_bills, m_query.pagingState(), m_bar,
                          {kListView, columns, QStringLiteral("saleid desc"), m_fullWhere}, [self] {
                              // Has to be set before the first row is focused: that focus change
                              // goes through currentRowChanged, which would otherwise ignore it
                              // and read no lines. An empty list has no row to focus, so the old
                              // lines are closed directly.
                              self->m_loaded = true;
                              if (self->m_bills.rowCount() == 0)
                                  self->closeLines();
                              else
                                  coreui::FocusFirstRow(self->m_masterGrid->view());
                              Q_EMIT self->listLoaded();
                          });
}

void BillQueryWindow::currentRowChanged()
{
    if (!m_loaded)
        return;
    // The result is 0 when no row is focused or the list has no saleid field; the lines of the
    // former bill then must not stay on show.
    m_currentBill = focusedValue(kKey);
    if (m_currentBill <= 0) {
        closeLines();
        return;
    }
    loadLines();
}

void BillQueryWindow::closeLines()
{
    // Besides marking that no bill is shown, the 0 makes a lines read still under way stale, since
    // its bill no longer equals m_currentBill.
    m_currentBill = 0;
    m_lines.close();
}

void BillQueryWindow::loadLines()
{
    // Kept by value for the worker, as the cursor may move during the read. Example: lines of bill
    // 57 are asked for, the cursor goes to 58, and the answer for 57 finds m_currentBill at 58 and
    // is dropped.
    const qint64 bill = m_currentBill;
    if (bill <= 0) {
        closeLines();
        return;
    }
    // The worker fills this table instead of m_lines, which the grid is showing meanwhile. The
    // lambda shares ownership, so the rows live until the worker is done with them.
    auto rows = std::make_shared<core::MemTable>();
    const QString columns = m_linesColumns.isEmpty() ? QStringLiteral("*") : m_linesColumns;
    QPointer<BillQueryWindow> self(this);
    coreui::WorkerOptions options; // the lines' own indicator; the window stays usable
    options.grid = m_linesGrid->view();
    // Also runs when the rows were dropped as stale. linesLoaded therefore tells that a read has
    // ended, not that m_lines has changed.
    options.afterOff = [self](QWidget *) {
        if (!self)
            return;
        coreui::ShowBusy(self->m_linesBusy, false);
        Q_EMIT self->linesLoaded();
    };
    coreui::RunWindowWorker(this, options, [self, rows, bill, columns](coreui::WorkerContext &context) {
        // Widgets may be used on the UI thread only, so the worker's body reaches them through
        // context.ui.
        context.ui([&]() { coreui::ShowBusy(self->m_linesBusy, true); });
        core::HttpClient client;
        core::PostGetPackData(*rows, client, 0, QStringLiteral("ss_saledetail a"), columns,
                              QStringLiteral("tablecode asc"), 1, QStringLiteral("saleid=") + QString::number(bill));
        context.ui([&]() {
            // A later selection has asked for other lines meanwhile: these are stale.
            if (self->m_currentBill == bill) {
                self->m_lines.takeOver(*rows);
                coreui::FitColumnsToContents(self->m_linesGrid);
            }
        });
    });
}

// Searches by key because row numbers shift when the list is read again or rows are deleted. A
// list without the saleid field gives -1, the same as a bill that is not there.
int BillQueryWindow::rowOfBill(qint64 saleId) const
{
    const int key = m_bills.fieldIndex(kKey);
    if (key < 0)
        return -1;
    for (int r = 0; r < m_bills.rowCount(); ++r)
        if (m_bills.integer(r, key) == saleId)
            return r;
    return -1;
}

// Returns 0 for no focused row, for an unknown column and for a stored 0 alike. editBill and
// copyBill take a saleid of 0 as "no bill".
qint64 BillQueryWindow::focusedValue(const QString &column) const
{
    const QModelIndex current = m_masterGrid->view()->currentIndex();
    const int col = m_bills.fieldIndex(column);
    if (!current.isValid() || col < 0)
        return 0;
    // Rows of the view and rows of the table are numbered separately, so the view's row is
    // translated before the table is read.
    const int row = m_masterGrid->model()->tableRow(current.row());
    return row < 0 ? 0 : m_bills.integer(row, col);
}

void BillQueryWindow::applyBillRow(qint64 saleId, const core::MemTable &read)
{
    // Looked up anew, as the list may have changed since the bill was sent to the worker. When the
    // bill is no longer listed, or the re-read brought no row, the list stays as it is.
    const int row = rowOfBill(saleId);
    if (row < 0 || !read.isOpen() || read.rowCount() == 0)
        return;
    // changeCurrentRow writes to the table's current row, so the table is moved to the bill and
    // back afterwards. If there was no current row before (keep below 0), it stays on the bill's
    // row.
    const int keep = m_bills.currentRow();
    m_bills.setCurrentRow(row);
    core::TableTarget(&m_bills).changeCurrentRow(read);
    if (keep >= 0 && keep < m_bills.rowCount())
        m_bills.setCurrentRow(keep);
}

// Checks the right, the checked rows and the user's answer in that order, then sends the bills one
// at a time through a batch job. m_loaded is lowered after the questions, so a "no" leaves the
// window as it was.
void BillQueryWindow::runOperation(BillOperationKind kind)
{
    const BillOperation &op = BillOperationOf(kind);
    if (!core::HasRight(op.right)) {
        coreui::ShowInfo(BillQueryRefusal(op.caption));
        return;
    }
    if (!m_bills.isOpen() || m_bills.rowCount() == 0 || !coreui::RequireCheckedRows(m_masterGrid))
        return;
    const bool deleting = kind == BillOperationKind::Delete;
    // Deleting asks its own question with the number of checked rows; the other kinds use the text
    // stored with the operation.
    if (!(deleting ? coreui::ShowDiscardQuestion(coreui::DeleteRowsQuestion(m_masterGrid->selectedRows().size()))
                   : coreui::ShowQuestion(op.question)))
        return;
    // No lines are read while rows disappear.
    if (deleting)
        m_loaded = false;

    // The worker re-reads each changed bill into a table of its own; the UI
    // thread copies it over the list row.
    using Reread = QHash<qint64, std::shared_ptr<core::MemTable>>;
    // Links two steps of the job: request stores a table under the bill's key, applied takes it
    // out again. Both lambdas hold the pointer, so the hash lasts as long as the job needs it.
    auto reread = std::make_shared<Reread>();
    const QString columns = m_masterColumns.isEmpty() ? QStringLiteral("*") : m_masterColumns;
    QPointer<BillQueryWindow> self(this);
    // A deleted bill leaves the list and the selection as a deleted record does.
    coreui::BatchJob job = coreui::DeleteCheckedRowsJob(m_masterGrid, m_bills, QString(), kKey);
    job.waitText = core::Session().WaitSaveText;
    job.request = [op, deleting, reread, columns](core::HttpClient &client, const coreui::BatchRow &row) {
        // An empty message stands for success and leads to the re-read. Any other text goes back
        // to the batch as that bill's result, and its list row is not refreshed.
        const QString msg = core::PostYesNoDelBill(client, 0, op.proflag, op.billflag, int(row.key));
        if (msg.isEmpty() && !deleting) {
            auto table = std::make_shared<core::MemTable>();
            ReadOneBill(*table, client, columns, row.key);
            reread->insert(row.key, table);
        }
        return msg;
    };
    // The job was made for deleting. For the other kinds its applied step is replaced, so that the
    // bill stays in the list and its row shows the new state.
    if (!deleting) {
        job.applied = [self, reread](const coreui::BatchRow &row) {
            if (!self)
                return;
            // take() removes the entry and gives a null pointer for a missing key, in which case
            // the row is left alone.
            if (const auto table = reread->take(row.key))
                self->applyBillRow(row.key, *table);
        };
    }
    // Runs after a partly failed batch too; failures goes on to the listeners of
    // operationFinished.
    job.finished = [self](const QString &failures) {
        if (!self)
            return;
        // The lines of a deleted bill go with it.
        if (self->m_bills.rowCount() == 0 || self->rowOfBill(self->m_currentBill) < 0)
            self->closeLines();
        // Must come before the call of currentRowChanged, which does nothing while this is false.
        // Example: bill 57 was shown and is deleted, closeLines sets m_currentBill to 0, and the
        // lines of the bill now under the cursor are read.
        self->m_loaded = true;
        // The row current now shows its own lines, as after any move.
        if (self->m_currentBill == 0)
            self->currentRowChanged();
        // The start page's counts and totals are read again.
        Q_EMIT coreui::ClientEvents::instance().receiptsChanged();
        Q_EMIT self->operationFinished(failures);
    };
    coreui::RunBatch(this, m_masterGrid, std::move(job));
}

// Opens the editor for the focused bill and, after a save, re-reads that one bill instead of the
// whole page, so the page and the row order stay.
void BillQueryWindow::editBill()
{
    if (m_bills.rowCount() == 0)
        return;
    const qint64 saleId = focusedValue(kKey);
    if (saleId <= 0)
        return;
    const QVariant saved = coreui::FactoryRegistry::invoke(
        QString::fromLatin1(coreui::factory::EditBill),
        {{QStringLiteral("saleId"), saleId}, {QStringLiteral("billType"), focusedValue(QStringLiteral("billtype"))}},
        this);
    // A result of 1 means the bill was saved. An invalid QVariant converts to 0 and so counts as
    // not saved.
    if (saved.toInt() != 1)
        return;
    auto table = std::make_shared<core::MemTable>();
    const QString columns = m_masterColumns.isEmpty() ? QStringLiteral("*") : m_masterColumns;
    QPointer<BillQueryWindow> self(this);
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitLoadText;
    options.grid = m_masterGrid->view();
    options.afterOff = [self](QWidget *) {
        if (!self)
            return;
        // The edit can have changed the lines as well. loadLines goes by m_currentBill, not by the
        // edited saleId, so it follows the cursor if that has moved.
        self->loadLines();
        Q_EMIT self->billRefreshed();
    };
    coreui::RunWindowWorker(this, options, [self, table, columns, saleId](coreui::WorkerContext &context) {
        core::HttpClient client;
        ReadOneBill(*table, client, columns, saleId);
        context.ui([&]() { self->applyBillRow(saleId, *table); });
    });
}

void BillQueryWindow::copyBill()
{
    if (m_bills.rowCount() == 0)
        return;
    const qint64 saleId = focusedValue(kKey);
    if (saleId <= 0)
        return;
    core::ClientSession &session = core::Session();
    // The source bill travels in the session, not in the arguments, so both fields have to be set
    // before the factory is called. They carry the same saleId.
    session.CopyMasterId = int(saleId);
    session.CopyDetailId = int(saleId);
    // The new receipt is of the copied bill's kind: with or without product lines.
    coreui::FactoryRegistry::invoke(QString::fromLatin1(coreui::factory::OpenNewBillAndCopy),
                                    {{QStringLiteral("billKind"), int(focusedValue(QStringLiteral("billtype")))}},
                                    this);
}

void BillQueryWindow::showBillLog()
{
    if (m_bills.rowCount() == 0)
        return;
    coreui::ShowOperationLog(int(focusedValue(kKey)), 2, this);
}

// Exports the list grid itself and does not ask for checked rows here, unlike the export of print
// images.
void BillQueryWindow::exportList()
{
    if (!core::HasRight(QString::fromUtf16(kBillExportRight))) {
        coreui::ShowInfo(BillQueryExportRefusal());
        return;
    }
    coreui::ExportGrid(this, m_masterGrid);
}

void BillQueryWindow::exportPrintImages()
{
    if (!core::HasRight(QString::fromUtf16(kBillPrintRight))) {
        coreui::ShowInfo(BillQueryRefusal(QStringLiteral("打印")));
        return;
    }
    if (m_bills.rowCount() == 0 || !coreui::RequireCheckedRows(m_masterGrid))
        return;
    // Cleared first, so that the 1 of an earlier export cannot count as consent. The value has to
    // be 1 again after the dialog, otherwise nothing is exported.
    core::Session().ExportConfirmed = 0;
    coreui::FactoryRegistry::invoke(QString::fromLatin1(coreui::factory::PrintImageExport), {}, this);
    auto *data = coreui::ClientData::instance();
    if (core::Session().ExportConfirmed != 1 || !data)
        return;
    // The export takes its source from these shared fields, so they are filled before
    // ExportPrintImages is called. Grid and table are this window's own objects, not copies.
    data->ExportSourceGrid = m_masterGrid;
    data->ExportSourceTable = &m_bills;
    data->ExportKeyColumn = kKey;
    data->ExportPageNo = m_query.paging().currentPage();
    data->ExportPrintImages(window());
}

void BillQueryWindow::showPrintMenu()
{
    if (!core::HasRight(QString::fromUtf16(kBillPrintRight))) {
        coreui::ShowInfo(BillQueryRefusal(QStringLiteral("打印")));
        return;
    }
    if (m_bills.rowCount() == 0 || !coreui::RequireCheckedRows(m_masterGrid))
        return;
    // Built afresh at every click: a template added meanwhile shows.
    m_printMenu->clear();
    QList<PrintTemplate> templates;
    PrintTemplateStore::receiptTemplates(-1, &templates);
    const QStringList captions = TemplateMenuCaptions(templates);
    // Captions and templates are matched by position, so both lists must keep the same length and
    // order.
    for (qsizetype i = 0; i < templates.size(); ++i) {
        const PrintTemplate &t = templates[i];
        QAction *a = m_printMenu->addAction(captions[i]);
        // The record id makes the name unique per template: id 12 gives "DefaultName_12".
        a->setObjectName(QStringLiteral("DefaultName_") + QString::number(t.recId));
        a->setData(t.recId);
        // Copied for the lambda, because t refers into a local list that is gone by the time the
        // user picks an entry.
        const int recId = t.recId;
        connect(a, &QAction::triggered, this, [this, recId] { printBills(recId); });
    }
    coreui::PopupUnder(m_printButton, m_printMenu);
}

void BillQueryWindow::printBills(int styleRecId)
{
    // Stored before the checks, so printStyle() gives the last chosen template even when nothing
    // gets printed.
    m_printStyle = styleRecId;
    // Checked again although the menu has done so: the method is public and can be called without
    // the menu.
    if (m_bills.rowCount() == 0 || !coreui::RequireCheckedRows(m_masterGrid))
        return;
    const QList<coreui::BatchRow> rows = coreui::SelectedRowsLastFirst(m_masterGrid, kKey);
    if (rows.isEmpty())
        return;
    BillPrintService &service = BillPrintService::instance();
    // Without printfixed, three checked bills make three separate requests; with it, their three
    // ids go out in a single call. Both ways keep the last-first order of rows.
    if (!core::Session().printfixed) {
        for (const coreui::BatchRow &row : rows) {
            BillPrintRequest request;
            request.billId = row.key;
            request.styleRecId = styleRecId;
            request.listTable = &m_bills;
            request.listOwner = this;
            request.keyColumn = kKey;
            request.countPrint = true;
            service.printBill(request, this);
        }
        return;
    }
    QList<qint64> ids;
    for (const coreui::BatchRow &row : rows)
        ids << row.key;
    service.printSelectedBills(ids, styleRecId, &m_bills, this, kKey, this);
}

} // namespace printing
