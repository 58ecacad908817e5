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

namespace
{
QPushButton *commandButton(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    b->setMinimumHeight(28);
    return b;
}
} // namespace

PagedDirectory::PagedDirectory(const DirectorySettings &settings, QWidget *parent)
    : QWidget(parent), m_settings(settings)
{
    setWindowTitle(settings.caption);
    setAttribute(Qt::WA_DeleteOnClose);
    const core::ClientSession &session = core::Session();
    if (session.WorkAreaWidth > 0 && session.WorkAreaHeight > 0)
        resize(session.WorkAreaWidth, session.WorkAreaHeight);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(splitter, 1);

    // Left: the category tree and the status filters.
    auto *pages = new QTabWidget(splitter);
    auto *categoryPage = new QWidget(pages);
    auto *left = new QVBoxLayout(categoryPage);
    m_tree = new QTreeWidget(categoryPage);
    m_tree->setObjectName(QStringLiteral("categoryTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setToolTip(QStringLiteral("单击右键更多操作......"));
    left->addWidget(m_tree, 1);
    m_treeBusy = new ActivityIndicator(categoryPage);
    m_treeBusy->setObjectName(QStringLiteral("treeBusy"));
    ShowBusy(m_treeBusy, false);
    left->addWidget(m_treeBusy, 0, Qt::AlignHCenter);
    auto *status = new QGroupBox(categoryPage);
    auto *statusRow = new QHBoxLayout(status);
    m_allButton = new QRadioButton(QStringLiteral("全部"), status);
    m_allButton->setObjectName(QStringLiteral("statusAllButton"));
    m_inUseButton = new QRadioButton(settings.inUseCaption, status);
    m_inUseButton->setObjectName(QStringLiteral("statusInUseButton"));
    m_stoppedButton = new QRadioButton(settings.stoppedCaption, status);
    m_stoppedButton->setObjectName(QStringLiteral("statusStoppedButton"));
    m_inUseButton->setChecked(true);
    for (QRadioButton *b : {m_allButton, m_inUseButton, m_stoppedButton}) {
        statusRow->addWidget(b);
        connect(b, &QRadioButton::clicked, this, &PagedDirectory::filtersChanged);
    }
    left->addWidget(status);
    pages->addTab(categoryPage, settings.treeCaption);

    // Right: the search row, the commands, the grid.
    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("字段名："), right));
    m_modeBox = new QComboBox(right);
    m_modeBox->setObjectName(QStringLiteral("searchModeBox"));
    for (const core::SearchMode &mode : settings.searchModes)
        m_modeBox->addItem(mode.caption);
    m_modeBox->setMaxVisibleItems(qMax(1, int(settings.searchModes.size())));
    searchRow->addWidget(m_modeBox);
    searchRow->addWidget(new QLabel(QStringLiteral("条件："), right));
    m_searchBox = new QLineEdit(right);
    m_searchBox->setObjectName(QStringLiteral("searchBox"));
    searchRow->addWidget(m_searchBox, 1);
    m_searchButton = commandButton(QStringLiteral("查询"), "searchButton", right);
    searchRow->addWidget(m_searchButton);
    rightLayout->addLayout(searchRow);

    m_commands = new QHBoxLayout;
    m_addButton = commandButton(QStringLiteral("新增"), "addButton", right);
    m_modifyButton = commandButton(QStringLiteral("修改"), "modifyButton", right);
    m_deleteButton = commandButton(QStringLiteral("删除"), "deleteButton", right);
    m_closeButton = commandButton(QStringLiteral("退出"), "closeButton", right);
    for (QPushButton *b : {m_addButton, m_modifyButton, m_deleteButton, m_closeButton})
        m_commands->addWidget(b);
    m_commands->addStretch(1);
    rightLayout->addLayout(m_commands);

    m_grid = new ConfiguredGrid(right);
    m_grid->setObjectName(QStringLiteral("directoryGrid"));
    m_grid->setTable(&m_table);
    m_grid->setRowCheckBoxes(true);
    m_grid->view()->setToolTip(QStringLiteral("单击右键更多操作......"));
    ApplyGridStyles(m_grid->view());
    rightLayout->addWidget(m_grid, 1);
    splitter->addWidget(pages);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 800});

    // The status bar: the counts, the load failure, the paging buttons.
    m_bar = new PagingBar(this);
    connect(m_bar, &PagingBar::pageRequested, this, &PagedDirectory::page);
    outer->addWidget(m_bar);

    // Menus.
    m_gridMenu = new QMenu(this);
    QAction *refresh = m_gridMenu->addAction(QStringLiteral("刷新"), this, &PagedDirectory::reloadPage);
    refresh->setShortcut(Qt::Key_F5);
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(refresh);
    m_exportAction = m_gridMenu->addAction(QStringLiteral("导出数据"), this, &PagedDirectory::exportRows);
    m_gridMenu->addAction(QStringLiteral("表格列配置"), this, [this] {
        if (OpenGridColumnConfig(m_settings.gridName, this))
            rebuildGrid();
    });
    AttachContextMenu(m_grid->view(), m_gridMenu);
    auto *treeMenu = new QMenu(this);
    treeMenu->addAction(QStringLiteral("刷新"), this, &PagedDirectory::reloadTree);
    treeMenu->addAction(QStringLiteral("展开"), m_tree, &QTreeWidget::expandAll);
    treeMenu->addAction(QStringLiteral("收拢"), m_tree, &QTreeWidget::collapseAll);
    AttachContextMenu(m_tree, treeMenu);

    connect(m_tree, &QTreeWidget::itemClicked, this, &PagedDirectory::filtersChanged);
    connect(m_searchButton, &QPushButton::clicked, this, &PagedDirectory::search);
    connect(m_searchBox, &QLineEdit::returnPressed, this, &PagedDirectory::search);
    connect(m_modeBox, qOverload<int>(&QComboBox::activated), this, &PagedDirectory::modeChosen);
    connect(m_addButton, &QPushButton::clicked, this, [this] { addRecord(); });
    connect(m_modifyButton, &QPushButton::clicked, this, [this] { modifyRecord(); });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { deleteRecords(); });
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_grid->view(), &QAbstractItemView::doubleClicked, this, [this] { modifyRecord(); });
}

PagedDirectory::~PagedDirectory()
{
    // The grid lets go of the table before the table goes.
    m_grid->setTable(nullptr);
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

core::StatusFilter PagedDirectory::statusFilter() const
{
    if (m_allButton->isChecked())
        return core::StatusFilter::All;
    return m_inUseButton->isChecked() ? core::StatusFilter::InUse : core::StatusFilter::Stopped;
}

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
    if (m_started)
        return;
    m_started = true;
    m_modeBox->setCurrentIndex(0);
    m_paging.restart();
    m_baseWhere = QStringLiteral("1=1");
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
    const QString table = m_settings.categoryTable;
    const QString key = m_settings.categoryKey;
    const bool departments = m_settings.departmentTree;
    WorkerOptions options; // the tree's own indicator, the window stays usable
    options.afterOff = [self](QWidget *) {
        if (self)
            ShowBusy(self->m_treeBusy, false);
    };
    RunWindowWorker(this, options, [self, table, key, departments](WorkerContext &context) {
        context.ui([&]() { ShowBusy(self->m_treeBusy, true); });
        core::HttpClient client;
        core::MemTable rows;
        if (departments)
            LoadDepartmentRows(rows, client);
        else
            LoadCategoryRows(rows, client, table);
        context.ui([&]() {
            if (departments)
                FillDepartmentTree(rows, self->m_tree);
            else
                FillCategoryTree(rows, true, self->m_tree, key);
            Q_EMIT self->treeLoaded();
        });
    });
}

void PagedDirectory::rebuildGrid()
{
    QPointer<PagedDirectory> self(this);
    StartGridCfgLoad(this, m_grid, m_settings.gridName, [self](const QString &) {
        if (!self)
            return;
        self->columnsBuilt();
        self->loadPage();
    });
}

void PagedDirectory::filtersChanged()
{
    // A filter drops the search condition; the search box keeps its text.
    m_baseWhere = QStringLiteral("1=1");
    m_paging.restart();
    loadPage();
}

void PagedDirectory::search()
{
    const std::optional<QString> where =
        core::BuildSearchWhere(m_settings.searchModes, m_modeBox->currentIndex(), m_searchBox->text());
    if (!where)
        return;
    m_baseWhere = *where;
    m_paging.restart();
    loadPage();
}

void PagedDirectory::modeChosen(int index)
{
    if (index >= 0 && index < m_settings.searchModes.size() && m_settings.searchModes.at(index).pattern.isEmpty()) {
        filtersChanged();
        return;
    }
    m_searchBox->setFocus();
}

void PagedDirectory::page(core::PageAction action)
{
    m_paging.press(action);
    loadPage();
}

void PagedDirectory::reloadPage()
{
    loadPage();
}

void PagedDirectory::loadPage()
{
    const NODEDATA node = selectedCategory();
    // The root "全部" and no selection add no category filter.
    const QString level = node.id > 0 && !m_settings.departmentTree ? node.levelcode : QString();
    m_fullWhere = core::DirectoryWhere(m_baseWhere, statusFilter(), m_settings.statusColumn, level,
                                       m_settings.levelColumn);
    if (m_settings.departmentTree && node.id > 0)
        m_fullWhere += QStringLiteral(" and ") + m_settings.departmentColumn + QLatin1Char('=') + QString::number(node.id);
    QPointer<PagedDirectory> self(this);
    StartPageRead(this, m_grid, &m_table, &m_paging, m_bar,
                  {m_settings.listView, QStringLiteral("*"), m_settings.sort, m_fullWhere, true,
                   m_settings.completeRows}, [self] {
                      if (self)
                          Q_EMIT self->pageLoaded();
                  });
}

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

void PagedDirectory::patchCheckedRows(const QString &table, const QString &set, const QString &column,
                                      const QVariant &value, const QString &showColumn, const QString &showText)
{
    const QString key = m_settings.keyColumn;
    const QString view = m_settings.listView.section(QLatin1Char(' '), 0, 0);
    BatchJob job;
    job.waitText = core::Session().WaitSaveText;
    job.rows = SelectedRowsLastFirst(m_grid, key);
    job.request = [table, key, view, set](core::HttpClient &client, const BatchRow &row) {
        const QString where = key + QLatin1Char('=') + QString::number(row.key);
        core::MemTable unused;
        return core::PostUpdate(0, unused, client, table, set, where, key + QStringLiteral("=0"), where, view, key);
    };
    QPointer<PagedDirectory> self(this);
    job.applied = [self, key, column, value, showColumn, showText](const BatchRow &row) {
        core::MemTable &t = self->m_table;
        const int at = FindKeyRow(t, key, row);
        if (at < 0 || !t.setCurrentRow(at) || !t.edit())
            return;
        if (!showColumn.isEmpty() && t.hasField(showColumn))
            t.setFieldValue(showColumn, showText);
        const int col = t.fieldIndex(column);
        if (col >= 0) {
            if (t.field(col).kind == core::FieldKind::Boolean)
                t.setValue(col, value.toLongLong() != 0);
            else
                t.setValue(col, value);
        }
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
    if (m_settings.exportRight.isEmpty() ||
        HasRightOrTell(m_settings.exportRight, m_settings.moduleCaption, QStringLiteral("导出")))
        ExportGrid(this, m_grid);
}

} // namespace coreui
