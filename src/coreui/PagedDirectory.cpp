/*
 * Builds a directory window and runs its reads and row batches. The first show resets the query
 * and starts the tree load and the grid set-up; the first page is read only once the columns are
 * built. Later reads come through m_query, whose callback is loadPage: it combines the search
 * condition with the status button and tree node as they stand at that moment. Batches send one
 * request per checked row and change m_table in place, without reading the page again. Callbacks
 * that end loads and batches hold a QPointer, because the window may be closed before they run.
 */
#include "coreui/PagedDirectory.h"

#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/Rights.h"
#include "core/ServerRequest.h"
#include "coreui/ActivityIndicator.h"
#include "coreui/BatchOperation.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/GridCfgLoader.h"
#include "coreui/GridExport.h"
#include "coreui/GridHelpers.h"
#include "coreui/MessageBoxes.h"
#include "coreui/PagingBar.h"
#include "coreui/SearchRow.h"
#include "coreui/WindowHelpers.h"
#include "coreui/WorkerShape.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

namespace coreui
{

// Only builds and connects widgets; nothing is read until showEvent. The subclass part does not
// exist yet at this point, so virtual methods are reached only from the lambdas, which run later.
PagedDirectory::PagedDirectory(const DirectorySettings &settings, QWidget *parent)
    : QWidget(parent), m_settings(settings)
{
    setWindowTitle(settings.caption);
    const TreeListFrame frame = MakeTreeListFrame(this);
    QTabWidget *pages = frame.treePages;
    QWidget *right = frame.right;
    QVBoxLayout *rightLayout = frame.rightLayout;

    // Left: the category tree and the status filters.
    const CategoryPage category = MakeCategoryPage(pages);
    QWidget *categoryPage = category.page;
    m_tree = category.tree;
    m_treeBusy = category.busy;
    auto *status = new QGroupBox(categoryPage);
    auto *statusRow = new QHBoxLayout(status);
    m_allButton = new QRadioButton(QStringLiteral("全部"), status);
    m_allButton->setObjectName(QStringLiteral("statusAllButton"));
    m_inUseButton = new QRadioButton(settings.inUseCaption, status);
    m_inUseButton->setObjectName(QStringLiteral("statusInUseButton"));
    m_stoppedButton = new QRadioButton(settings.stoppedCaption, status);
    m_stoppedButton->setObjectName(QStringLiteral("statusStoppedButton"));
    // Set from code, this emits no clicked signal, so the default filter starts no read.
    m_inUseButton->setChecked(true);
    for (QRadioButton *b : {m_allButton, m_inUseButton, m_stoppedButton}) {
        statusRow->addWidget(b);
        connect(b, &QRadioButton::clicked, this, &PagedDirectory::filtersChanged);
    }
    category.layout->addWidget(status);
    pages->addTab(categoryPage, settings.treeCaption);

    // Right: the search row, the commands, the grid.
    auto *searchRow = new QHBoxLayout;
    m_search = new SearchRow(searchRow, settings.searchModes, right);
    rightLayout->addLayout(searchRow);

    m_commands = new QHBoxLayout;
    m_addButton = ListCommandButton(QStringLiteral("新增"), "addButton", right);
    m_modifyButton = ListCommandButton(QStringLiteral("修改"), "modifyButton", right);
    m_deleteButton = ListCommandButton(QStringLiteral("删除"), "deleteButton", right);
    m_closeButton = ListCommandButton(QStringLiteral("退出"), "closeButton", right);
    for (QPushButton *b : {m_addButton, m_modifyButton, m_deleteButton, m_closeButton})
        m_commands->addWidget(b);
    m_commands->addStretch(1);
    rightLayout->addLayout(m_commands);

    m_grid = new ConfiguredGrid(right);
    m_grid->setObjectName(QStringLiteral("directoryGrid"));
    // The grid works on the address of this window's own table, which the destructor has to take
    // back.
    m_grid->setTable(&m_table);
    m_grid->setRowCheckBoxes(true);
    m_grid->view()->setToolTip(QStringLiteral("单击右键更多操作......"));
    ApplyGridStyles(m_grid->view());
    rightLayout->addWidget(m_grid, 1);
    FinishTreeListFrame(frame, 220, 800);

    // The status bar: the counts, the load failure, the paging buttons.
    m_bar = new PagingBar(this);
    frame.outer->addWidget(m_bar);

    // Menus.
    m_gridMenu = new QMenu(this);
    AddRefreshAction(m_gridMenu, this, [this] { reloadPage(); });
    m_exportAction = m_gridMenu->addAction(QStringLiteral("导出数据"), this, &PagedDirectory::exportRows);
    // The grid is rebuilt, and the page read again, only when the dialog reports a change by
    // returning true.
    m_gridMenu->addAction(QStringLiteral("表格列配置"), this, [this] {
        if (OpenGridColumnConfig(m_settings.gridName, this))
            rebuildGrid();
    });
    AttachContextMenu(m_grid->view(), m_gridMenu);
    AttachCategoryTreeMenu(m_tree, this, [this] { reloadTree(); });

    connect(m_tree, &QTreeWidget::itemClicked, this, &PagedDirectory::filtersChanged);
    // From here on a new search condition or a paging button leads to loadPage by way of m_query.
    m_query.follow(this, m_search, m_bar);
    connect(m_addButton, &QPushButton::clicked, this, [this] { addRecord(); });
    connect(m_modifyButton, &QPushButton::clicked, this, [this] { modifyRecord(); });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { deleteRecords(); });
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_grid->view(), &QAbstractItemView::doubleClicked, this, [this] { modifyRecord(); });
}

// The grid is a child widget, deleted by the QWidget destructor, which runs after the members of
// this class are destroyed. Without this step it would still point at a table that no longer
// exists.
PagedDirectory::~PagedDirectory()
{
    // The grid lets go of the table before the table goes.
    m_grid->setTable(nullptr);
}

QComboBox *PagedDirectory::searchModeBox() const
{
    return m_search->modeBox();
}

QLineEdit *PagedDirectory::searchBox() const
{
    return m_search->searchBox();
}

QPushButton *PagedDirectory::searchButton() const
{
    return m_search->searchButton();
}

QToolButton *PagedDirectory::pageButton(core::PageAction action) const
{
    return m_bar->pageButton(action);
}

QLabel *PagedDirectory::rowCountLabel() const
{
    return m_bar->rowCountLabel();
}

QLabel *PagedDirectory::pageCountLabel() const
{
    return m_bar->pageCountLabel();
}

QLabel *PagedDirectory::currentPageLabel() const
{
    return m_bar->currentPageLabel();
}

QLabel *PagedDirectory::loadFailedLabel() const
{
    return m_bar->loadFailedLabel();
}

QRadioButton *PagedDirectory::statusButton(core::StatusFilter status) const
{
    switch (status) {
    case core::StatusFilter::All:
        return m_allButton;
    case core::StatusFilter::InUse:
        return m_inUseButton;
    case core::StatusFilter::Stopped:
        return m_stoppedButton;
    }
    return m_allButton;
}

// The three buttons share one parent and so exclude each other; if neither of the first two is
// checked, the stopped one is.
core::StatusFilter PagedDirectory::statusFilter() const
{
    if (m_allButton->isChecked())
        return core::StatusFilter::All;
    return m_inUseButton->isChecked() ? core::StatusFilter::InUse : core::StatusFilter::Stopped;
}

// The default record stands for no selection. Callers test for id > 0, which also leaves out the
// root with its id of -1.
NODEDATA PagedDirectory::selectedCategory() const
{
    const QList<QTreeWidgetItem *> items = m_tree->selectedItems();
    return items.isEmpty() ? NODEDATA{} : NodeDataOf(items.first());
}

void PagedDirectory::addGridMenuAction(QAction *action)
{
    m_gridMenu->insertAction(m_exportAction, action);
}

void PagedDirectory::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window can be shown many times, for instance after being minimized, but only the first
    // show starts the loads. Later ones keep the rows, the page and the filters.
    if (m_started)
        return;
    m_started = true;
    m_search->modeBox()->setCurrentIndex(0);
    // Sets the start state without a read, because rebuildGrid ends in loadPage; a read here would
    // come before the columns exist.
    m_query.reset();
    reloadTree();
    rebuildGrid();
}

void PagedDirectory::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PagedDirectory::reloadTree()
{
    QPointer<PagedDirectory> self(this);
    const auto loaded = [self] {
        if (self)
            Q_EMIT self->treeLoaded();
    };
    // The department tree brings its own load and fill functions, while the category tree is
    // described by its table and key alone. Both end in the same callback, so treeLoaded is
    // emitted either way.
    if (m_settings.departmentTree) {
        StartTreeLoad(
            this, m_tree, m_treeBusy, [](core::HttpClient &client, core::MemTable &rows) { LoadDepartmentRows(rows, client); },
            [](const core::MemTable &rows, QTreeWidget *tree) { FillDepartmentTree(rows, tree); }, loaded);
        return;
    }
    StartCategoryTreeLoad(this, m_tree, m_treeBusy, m_settings.categoryTable, m_settings.categoryKey, loaded);
}

void PagedDirectory::rebuildGrid()
{
    QPointer<PagedDirectory> self(this);
    StartGridCfgLoad(this, m_grid, m_settings.gridName, [self](const QString &) {
        if (!self)
            return;
        // The subclass adjusts the new columns before rows arrive. The text handed to the callback
        // is not looked at, so the page read follows whatever it says.
        self->columnsBuilt();
        self->loadPage();
    });
}

// Serves both the status buttons and the tree. What was clicked is not passed on, since loadPage
// asks the widgets itself. The restart also returns to the first page, as the old page number may
// not exist in the newly filtered list.
void PagedDirectory::filtersChanged()
{
    // A filter drops the search condition; the search box keeps its text.
    m_query.restartWith(QStringLiteral("1=1"));
}

void PagedDirectory::search()
{
    m_search->search();
}

void PagedDirectory::page(core::PageAction action)
{
    m_query.page(action);
}

// Neither the condition nor the paging state is touched, so the same page is asked for again, with
// the filters as they stand now.
void PagedDirectory::reloadPage()
{
    loadPage();
}

void PagedDirectory::loadPage()
{
    const NODEDATA node = selectedCategory();
    // The root "全部" and no selection add no category filter.
    const QString level = node.id > 0 && !m_settings.departmentTree ? node.levelcode : QString();
    m_fullWhere = core::DirectoryWhere(m_query.baseWhere(), statusFilter(), m_settings.statusColumn, level,
                                       m_settings.levelColumn);
    if (m_settings.departmentTree && node.id > 0)
        m_fullWhere += QStringLiteral(" and ") + m_settings.departmentColumn + QLatin1Char('=') + QString::number(node.id);
    QPointer<PagedDirectory> self(this);
    // The read works on the addresses of m_table and of the paging state, both members of this
    // window. m_fullWhere stays stored, so fullWhere() tells what the last read asked for.
    StartPageRead(this, m_grid, &m_table, m_query.pagingState(), m_bar,
                  {m_settings.listView, QStringLiteral("*"), m_settings.sort, m_fullWhere, true,
                   m_settings.completeRows}, [self] {
                      if (self)
                          Q_EMIT self->pageLoaded();
                  });
}

// The table to delete from is passed in because the list itself shows a view. The job comes
// ready-made; only its ending is set here, to pass the failure lines on as a signal.
void PagedDirectory::deleteCheckedRows(const QString &table)
{
    BatchJob job = DeleteCheckedRowsJob(m_grid, m_table, table, m_settings.keyColumn);
    QPointer<PagedDirectory> self(this);
    job.finished = [self](const QString &failures) {
        if (self)
            Q_EMIT self->batchFinished(failures);
    };
    RunBatch(this, m_grid, std::move(job));
}

// The server and the list are changed by separate arguments: `set` is the text sent in the
// request, while `column`, `value`, `showColumn` and `showText` describe the same change for the
// row on screen. The caller must keep the two in agreement, since nothing is read back to correct
// the list.
void PagedDirectory::patchCheckedRows(const QString &table, const QString &set, const QString &column,
                                      const QVariant &value, const QString &showColumn, const QString &showText)
{
    const QString key = m_settings.keyColumn;
    // Cuts off the alias: "v_aa_companylist a" becomes "v_aa_companylist".
    const QString view = m_settings.listView.section(QLatin1Char(' '), 0, 0);
    BatchJob job;
    job.waitText = core::Session().WaitSaveText;
    job.rows = SelectedRowsLastFirst(m_grid, key);
    // Runs in a worker, so it captures copies of the texts and touches neither the window nor its
    // table.
    job.request = [table, key, view, set](core::HttpClient &client, const BatchRow &row) {
        // For key 12 this is "companyid=12" in a customer list, which limits the update to that
        // one row.
        const QString where = key + QLatin1Char('=') + QString::number(row.key);
        core::MemTable unused;
        return core::PostUpdate(0, unused, client, table, set, where, key + QStringLiteral("=0"), where, view, key);
    };
    QPointer<PagedDirectory> self(this);
    job.applied = [self, key, column, value, showColumn, showText](const BatchRow &row) {
        core::MemTable &t = self->m_table;
        // The row is looked up again by its key when its request has succeeded. A row that is gone
        // or cannot be edited is passed over, though the server has already changed it.
        const int at = FindKeyRow(t, key, row);
        if (at < 0 || !t.setCurrentRow(at) || !t.edit())
            return;
        // The readable text goes into its own column, and only when the caller named one that this
        // list has.
        if (!showColumn.isEmpty() && t.hasField(showColumn))
            t.setFieldValue(showColumn, showText);
        const int col = t.fieldIndex(column);
        if (col >= 0) {
            // A flag column needs a real boolean: 1 becomes true, while 0 and a null value become
            // false. Other columns take the value as given, null included.
            if (t.field(col).kind == core::FieldKind::Boolean)
                t.setValue(col, value.toLongLong() != 0);
            else
                t.setValue(col, value);
        }
        // A refused post must not leave the row in editing.
        if (!t.post())
            t.cancel();
    };
    job.failureLine = [](const BatchRow &row, const QString &reason) {
        return NumberColonFailureLine(row.number, reason);
    };
    job.exceptionPrefix = QStringLiteral("更新失败：");
    job.finished = [self](const QString &failures) {
        if (self)
            Q_EMIT self->batchFinished(failures);
    };
    RunBatch(this, m_grid, std::move(job));
}

void PagedDirectory::exportRows()
{
    // A directory without an export right set exports unasked. Otherwise HasRightOrTell decides,
    // given the module and command names for its message.
    if (m_settings.exportRight.isEmpty() ||
        HasRightOrTell(m_settings.exportRight, m_settings.moduleCaption, QStringLiteral("导出")))
        ExportGrid(this, m_grid);
}

} // namespace coreui
