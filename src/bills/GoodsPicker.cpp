/*
 * Lets the operator tick products in a paged list and puts them into the caller's line table. A
 * tree click, a search or a paging link changes the condition or the paging state; loadPage() then
 * builds the where text, reads the page on a worker and moves the rows into m_goods, which the
 * grid shows. chooseCheckedGoods() turns the ticked grid rows into rows of m_goods and passes them
 * to AppendGoodsToLines(). Worker bodies touch widgets and m_goods only inside context.ui(). The
 * caller has to set its lines before a choice can succeed.
 */
#include "bills/GoodsPicker.h"

#include "bills/GoodsLines.h"
#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/Rights.h"
#include "core/RowThumbnails.h"
#include "core/ServerRequest.h"
#include "coreui/ActivityIndicator.h"
#include "coreui/BatchOperation.h"
#include "coreui/CategoryTree.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/GridColumn.h"
#include "coreui/GridHelpers.h"
#include "coreui/MessageBoxes.h"
#include "coreui/PagingBar.h"
#include "coreui/WindowHelpers.h"
#include "coreui/WorkerShape.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace bills
{

namespace
{
// Names the configuration for both the read in applyGridCfg() and the column dialog; with two
// different names a change made in the dialog would not show up here.
const QString kGridName = QStringLiteral("选择产品主项");
// Rows tall enough for a thumbnail when the list shows pictures.
constexpr int kPictureRowHeight = 56;

// The action lands between the brackets, so "新增" ends the text with "添加【新增】权限！".
QString BlockedText(const QString &action)
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->"
                          "产品目录中添加【") +
           action + QStringLiteral("】权限！");
}
} // namespace

// Builds and wires the widgets but reads nothing; the loads start in firstShown().
GoodsPicker::GoodsPicker(QWidget *parent) : coreui::FirstShowDialog(parent)
{
    setObjectName(QStringLiteral("GoodsPicker"));
    setWindowTitle(QStringLiteral("批量选择产品"));
    resize(906, 481);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(splitter, 1);

    auto *pages = new QTabWidget(splitter);
    const coreui::CategoryPage category = coreui::MakeCategoryPage(pages);
    m_tree = category.tree;
    m_treeBusy = category.busy;
    pages->addTab(category.page, QStringLiteral("类别"));

    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("请输入查询关键词："), right));
    m_searchBox = new QLineEdit(right);
    m_searchBox->setObjectName(QStringLiteral("searchBox"));
    m_searchBox->setPlaceholderText(QStringLiteral("编号/名称/助记码/规格型号/条码"));
    m_searchBox->setToolTip(QStringLiteral("编号/名称/助记码/规格型号/条码"));
    searchRow->addWidget(m_searchBox, 1);
    QPushButton *searchButton = coreui::CommandButton(QStringLiteral("查询"), "searchButton", right);
    searchRow->addWidget(searchButton);
    m_continuousBox = new QCheckBox(QStringLiteral("连续选择"), right);
    m_continuousBox->setObjectName(QStringLiteral("continuousBox"));
    searchRow->addWidget(m_continuousBox);
    rightLayout->addLayout(searchRow);

    auto *commands = new QHBoxLayout;
    // "新增" and "修改" are reached through the grid menu.
    QPushButton *addButton = coreui::CommandButton(QStringLiteral("新增"), "addButton", right);
    QPushButton *modifyButton = coreui::CommandButton(QStringLiteral("修改"), "modifyButton", right);
    // Hidden buttons keep their click connections below, and the grid menu calls the same two
    // methods directly.
    addButton->hide();
    modifyButton->hide();
    QPushButton *chooseButton = coreui::CommandButton(QStringLiteral("选择"), "chooseButton", right);
    QPushButton *closeButton = coreui::CommandButton(QStringLiteral("    退出    "), "closeButton", right);
    for (QPushButton *b : {addButton, modifyButton, chooseButton, closeButton})
        commands->addWidget(b);
    commands->addStretch(1);
    rightLayout->addLayout(commands);

    m_grid = new coreui::ConfiguredGrid(right);
    m_grid->setObjectName(QStringLiteral("goodsGrid"));
    // The grid stays bound to this one table for the dialog's life, so a page read refills m_goods
    // instead of setting another table.
    m_grid->setTable(&m_goods);
    // A check mark is the view's row selection: chooseCheckedGoods() reads the selected rows and
    // unchecks a product by deselecting its row. Whole-row selection below belongs to this.
    m_grid->setRowCheckBoxes(true);
    m_grid->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->view()->setToolTip(QStringLiteral("单击右键更多操作......"));
    m_grid->footer()->hide();
    coreui::ApplyGridStyles(m_grid->view());
    rightLayout->addWidget(m_grid, 1);
    splitter->addWidget(pages);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 700});

    m_pagingBar = new coreui::PagingBar(this);
    connect(m_pagingBar, &coreui::PagingBar::pageRequested, this, &GoodsPicker::page);
    outer->addWidget(m_pagingBar);

    m_gridMenu = new QMenu(this);
    coreui::AddRefreshAction(m_gridMenu, this, [this] { reloadPage(); });
    m_gridMenu->addAction(QStringLiteral("新增产品"), this, &GoodsPicker::addProduct);
    m_gridMenu->addAction(QStringLiteral("修改产品"), this, &GoodsPicker::modifyProduct);
    m_gridMenu->addAction(QStringLiteral("表格列配置"), this, [this] {
        // Only a confirmed change reloads the columns, and that also reads the list again, because
        // applyGridCfg() ends in loadPage().
        if (coreui::OpenGridColumnConfig(kGridName, this))
            applyGridCfg();
    });
    coreui::AttachContextMenu(m_grid->view(), m_gridMenu);
    coreui::AttachCategoryTreeMenu(m_tree, this, [this] { reloadTree(); });

    connect(m_tree, &QTreeWidget::itemClicked, this, &GoodsPicker::treeClicked);
    connect(searchButton, &QPushButton::clicked, this, &GoodsPicker::search);
    connect(m_searchBox, &QLineEdit::returnPressed, this, &GoodsPicker::search);
    connect(addButton, &QPushButton::clicked, this, &GoodsPicker::addProduct);
    connect(modifyButton, &QPushButton::clicked, this, &GoodsPicker::modifyProduct);
    connect(chooseButton, &QPushButton::clicked, this, &GoodsPicker::chooseCheckedGoods);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

GoodsPicker::~GoodsPicker()
{
    // m_goods is a member and dies before the base class deletes the child widgets, so the grid
    // must let go of it here or it would outlive its table.
    m_grid->setTable(nullptr);
}

// Paging and condition are reset before the loads start, because loadPage(), reached through
// applyGridCfg(), reads both.
void GoodsPicker::firstShown()
{
    coreui::SizeFormToWorkArea(this);
    coreui::EnsureMinFormSize(this);
    m_paging.restart();
    m_baseCondition = QStringLiteral("1=1");
    // The tree and the grid set-up at once; the list follows the set-up.
    reloadTree();
    applyGridCfg();
}

void GoodsPicker::reloadTree()
{
    // The load can end after the dialog is gone; the guarded pointer turns the callback into
    // nothing then.
    QPointer<GoodsPicker> self(this);
    coreui::StartCategoryTreeLoad(this, m_tree, m_treeBusy, QStringLiteral("aa_goodstype"),
                                  QStringLiteral("goodstypeid"), [self] {
                                      if (self)
                                          Q_EMIT self->treeLoaded();
                                  });
}

// Reads the column configuration on a worker, then builds the columns on the UI thread. It serves
// the first show and each change made in the column dialog.
void GoodsPicker::applyGridCfg()
{
    QPointer<GoodsPicker> self(this);
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitGridCfgText;
    options.grid = m_grid->view();
    // Starting the list from here keeps the two workers one after the other: the columns stand
    // before the rows arrive.
    options.afterOff = [self](QWidget *) {
        if (self)
            self->loadPage();
    };
    coreui::RunWindowWorker(this, options, [self](coreui::WorkerContext &context) {
        core::MemTable rows;
        coreui::LoadGridCfg(rows, kGridName, true);
        // The block uses `rows` by reference, so it has to be finished before the worker goes on
        // and the table leaves its scope.
        context.ui([&]() {
            // The picker's columns only show: drop-down lists become text,
            // and there are no totals.
            QList<coreui::GridColumn> columns = coreui::GridColumnsFromConfig(rows);
            bool pictures = false;
            for (coreui::GridColumn &c : columns) {
                if (c.kind == int(coreui::EditorKind::ComboBox))
                    c.kind = int(coreui::EditorKind::Text);
                // Stays true once one picture column is met; the row height is a setting of the
                // whole view and is raised once after the loop.
                pictures = pictures || c.kind == int(coreui::EditorKind::Image);
                c.footer = c.groupFooter = false;
                c.footerText.clear();
                c.groupFooterText.clear();
                c.readOnly = true;
            }
            self->m_grid->setColumns(columns);
            if (pictures)
                self->m_grid->view()->verticalHeader()->setDefaultSectionSize(kPictureRowHeight);
        });
    });
}

// The clicked node is not stored: loadPage() asks the tree for its selection. Paging restarts
// because the old page number belongs to another result.
void GoodsPicker::treeClicked()
{
    if (m_tree->selectedItems().isEmpty())
        return;
    // The tree drops the search condition; the search box keeps its text.
    m_baseCondition = QStringLiteral("1=1");
    m_paging.restart();
    loadPage();
}

// The selected category stays in force, so the text searches within it. An empty box yields " 1=1"
// and lists the whole category again.
void GoodsPicker::search()
{
    m_baseCondition = GoodsSearchCondition(m_searchBox->text());
    m_paging.restart();
    loadPage();
}

void GoodsPicker::page(core::PageAction action)
{
    // press() must come first: loadPage() takes the page flag and number from the state it leaves
    // behind.
    m_paging.press(action);
    loadPage();
}

// Condition and paging state stay as they are, while the category is taken from the tree's present
// selection.
void GoodsPicker::reloadPage()
{
    loadPage();
}

// Reads one page in two steps, rows first and thumbnails second, so the list can be used while the
// pictures are still on their way.
void GoodsPicker::loadPage()
{
    const QList<QTreeWidgetItem *> selected = m_tree->selectedItems();
    const coreui::NODEDATA node = selected.isEmpty() ? coreui::NODEDATA{} : coreui::NodeDataOf(selected.first());
    // No node and the root "全部" (id -1) filter no category.
    m_where = GoodsWhere(m_baseCondition, node.id > 0 ? node.levelcode : QString());
    struct Read
    {
        core::MemTable rows;
        core::PackDataResult result;
        QList<QByteArray> pictures;
    };
    auto read = std::make_shared<Read>();
    // Flag, page number and where text are copied on the UI thread; the worker never reads the
    // members, which a further click may change meanwhile.
    const int flag = m_paging.pageFlag();
    const int pageNo = m_paging.currentPage();
    const QString where = m_where;
    QPointer<GoodsPicker> self(this);
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitLoadText;
    options.grid = m_grid->view();
    // The first row gets the focus but no check: a check is the operator's.
    options.afterOff = [self](QWidget *) {
        // An empty page has no row to make current.
        if (!self || self->m_grid->model()->rowCount() == 0)
            return;
        QAbstractItemView *view = self->m_grid->view();
        view->setFocus();
        // NoUpdate moves the current row without touching the selection, which holds the checks.
        // modifyProduct() works on this current row.
        view->selectionModel()->setCurrentIndex(self->m_grid->model()->index(0, 0), QItemSelectionModel::NoUpdate);
    };
    coreui::RunWindowWorker(this, options, [self, read, flag, pageNo, where](coreui::WorkerContext &context) {
        core::HttpClient client;
        // The fixed goodsid order makes page boundaries repeatable from one read to the next.
        read->result = core::PostGetPackData(read->rows, client, flag, QStringLiteral("v_aa_goodslist a"),
                                             QStringLiteral("*"), QStringLiteral("goodsid asc"), pageNo, where);
        // The names are collected while the rows still belong to this read; takeOver() below
        // passes them on to m_goods.
        const QStringList names = core::ThumbnailNames(read->rows);
        context.ui([&]() {
            GoodsPicker &p = *self;
            p.m_goods.takeOver(read->rows);
            // A sort chosen on the previous rows does not carry over to the new page.
            coreui::ClearGridSort(p.m_grid);
            // The counts of this read, never those of another.
            p.m_paging.readDone(read->result.PageCount, read->result.RowCount);
            p.m_pagingBar->showPaging(p.m_paging);
            p.m_pagingBar->showLoadError(read->result.Error);
            Q_EMIT p.pageLoaded();
        });
        // A page without pictures ends here, so thumbnailsLoaded() does not follow every
        // pageLoaded().
        if (names.isEmpty())
            return;
        core::HttpClient fileClient;
        read->pictures = core::ReadThumbnails(fileClient, names);
        context.ui([&]() {
            core::StoreThumbnails(self->m_goods, read->pictures);
            self->m_goods.first();
            Q_EMIT self->thumbnailsLoaded();
        });
    });
}

// Hands the checked products over and lets the result text decide the end: an error is shown and
// the dialog stays open, while success closes it unless "连续选择" is checked.
void GoodsPicker::chooseCheckedGoods()
{
    if (!coreui::RequireCheckedRows(m_grid, QStringLiteral("请勾选产品！")))
        return;
    const QList<int> gridRows = m_grid->selectedRows();
    // Shared by the worker body, which writes it, and afterOff, which reads it after this method
    // has returned.
    auto result = std::make_shared<QString>();
    QPointer<GoodsPicker> self(this);
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitSaveText;
    // Null when no caller grid was set or when it has been destroyed since.
    options.grid = m_callerGrid.data();
    options.afterOff = [self, result](QWidget *) {
        if (!self)
            return;
        // Emitted before the message and before accept(), so the caller learns the result while
        // the dialog is still open.
        Q_EMIT self->goodsChosen(*result);
        if (!result->isEmpty())
            coreui::ShowInfo(*result);
        else if (!self->m_continuousBox->isChecked())
            self->accept();
    };
    coreui::RunWindowWorker(this, options, [self, result, gridRows](coreui::WorkerContext &context) {
        context.ui([&]() {
            GoodsPicker &p = *self;
            // The lines are a plain pointer, null until set; the caller has to keep the table
            // alive as long as the picker may use it.
            if (!p.m_callerLines) {
                *result = QStringLiteral("操作失败：没有明细表！\r\n");
                return;
            }
            QList<int> tableRows;
            // Grid and table rows differ once the grid is sorted: grid row 0 may be table row 7.
            // The list keeps the grid order, which AppendGoodsToLines() expects.
            for (int row : gridRows)
                tableRows.append(p.m_grid->model()->tableRow(row));
            p.m_grid->view()->setUpdatesEnabled(false);
            // With table rows 2, 5 and 9 checked and a failure at 5, `handed` holds just 9. Rows 2
            // and 5 stay checked, so choosing again does not add 9 twice.
            const HandOverResult handOver = AppendGoodsToLines(*p.m_callerLines, p.m_goods, tableRows);
            // Each product handed over is unchecked; the rest stay checked.
            QItemSelectionModel *selection = p.m_grid->view()->selectionModel();
            for (int tableRow : handOver.handed) {
                // Mapped back for the selection model, which counts in grid rows; a negative
                // result means the grid has no such row.
                const int gridRow = p.m_grid->model()->gridRow(tableRow);
                if (gridRow >= 0)
                    selection->select(p.m_grid->model()->index(gridRow, 0),
                                      QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
            }
            p.m_grid->view()->setUpdatesEnabled(true);
            *result = handOver.error;
        });
    });
}

void GoodsPicker::addProduct()
{
    // Checked before anything opens: without the right the operator gets the message and no
    // editor.
    if (!core::HasRight(QStringLiteral("0100903"))) {
        coreui::ShowInfo(BlockedText(QStringLiteral("新增")));
        return;
    }
    const QList<QTreeWidgetItem *> selected = m_tree->selectedItems();
    coreui::NODEDATA node = selected.isEmpty() ? coreui::NODEDATA{} : coreui::NodeDataOf(selected.first());
    if (node.id < 0)
        node = coreui::NODEDATA{}; // the root "全部" is no category
    // The editor is called by its registered name and starts with the selected category; without a
    // selection the default node's values are passed.
    const QVariant saved = coreui::FactoryRegistry::invoke(
        QString::fromLatin1(coreui::factory::ProductEditor),
        {{QStringLiteral("categoryId"), node.id}, {QStringLiteral("categoryName"), node.name}}, this);
    // The editor hands back the rows it saved: a saved product shows up in the list.
    if (!saved.toList().isEmpty())
        loadPage();
}

void GoodsPicker::modifyProduct()
{
    if (!core::HasRight(QStringLiteral("0100904"))) {
        coreui::ShowInfo(BlockedText(QStringLiteral("修改")));
        return;
    }
    // The product of the grid's current row (the grid may be sorted).
    const QModelIndex current = m_grid->view()->currentIndex();
    const int row = current.isValid() ? m_grid->model()->tableRow(current.row()) : -1;
    const int key = m_goods.fieldIndex(u"goodsid");
    // No current row (-1) or a table without the goodsid column ends the call silently.
    if (row < 0 || row >= m_goods.rowCount() || key < 0)
        return;
    const QVariant saved =
        coreui::FactoryRegistry::invoke(QString::fromLatin1(coreui::factory::ProductModifier),
                                        {{QStringLiteral("recordId"), m_goods.integer(row, key)}}, this);
    // An empty list means nothing was saved and spares the read. A reload stays on the page but
    // makes its first row current again.
    if (!saved.toList().isEmpty())
        loadPage();
}

} // namespace bills
