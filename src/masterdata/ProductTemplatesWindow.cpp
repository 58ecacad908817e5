/*
 * Shows the product templates in a tree and the lines of the current one in a read-only grid. The
 * first showing starts a chain: a worker reads the names and fills the tree, then the grid's
 * columns are loaded, then the first template is made current and its lines are read. A click in
 * the tree runs only the last step, while the tree's refresh runs the whole chain and so returns
 * to the first template. The template id travels in the tree item and serves both the line filter
 * and the line editor.
 */
#include "masterdata/ProductTemplatesWindow.h"

#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/Rights.h"
#include "core/ServerRequest.h"
#include "coreui/ActivityIndicator.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/GridCfgLoader.h"
#include "coreui/GridExport.h"
#include "coreui/GridHelpers.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WindowHelpers.h"
#include "coreui/WorkerShape.h"
#include "masterdata/TemplateLineEditor.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>

namespace masterdata
{

namespace
{
// Item data role of the template id, kept in column 0 beside the visible name.
constexpr int kTemplateIdRole = Qt::UserRole;
}

ProductTemplatesWindow::ProductTemplatesWindow(QWidget *parent) : coreui::FirstShowDialog(parent)
{
    setObjectName(QStringLiteral("productTemplatesWindow"));
    setWindowTitle(QStringLiteral("产品模板"));
    auto *layout = new QVBoxLayout(this);
    auto *commands = new QHBoxLayout;
    m_editButton = new QPushButton(QStringLiteral("编辑模板明细"), this);
    m_editButton->setObjectName(QStringLiteral("editLinesButton"));
    auto *close = new QPushButton(QStringLiteral("退出"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    commands->addWidget(m_editButton);
    commands->addWidget(close);
    commands->addStretch(1);
    layout->addLayout(commands);
    auto *note = new QLabel(QStringLiteral("    说明：\r\n    1、基础数据->系统字典中新增产品模板名称；\r\n    2、编辑模板明细。"), this);
    layout->addWidget(note);

    auto *splitter = new QSplitter(this);
    auto *pages = new QTabWidget(splitter);
    auto *page = new QWidget(pages);
    auto *pageLayout = new QVBoxLayout(page);
    m_tree = new QTreeWidget(page);
    m_tree->setObjectName(QStringLiteral("templateTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setToolTip(QStringLiteral("单击右键更多操作......"));
    pageLayout->addWidget(m_tree, 1);
    m_treeBusy = new coreui::ActivityIndicator(page);
    // The indicator starts switched off; loadTemplateNames turns it on and off around its read.
    coreui::ShowBusy(m_treeBusy, false);
    pageLayout->addWidget(m_treeBusy, 0, Qt::AlignHCenter);
    pages->addTab(page, QStringLiteral("模板名称"));
    m_grid = new coreui::ConfiguredGrid(splitter);
    m_grid->setObjectName(QStringLiteral("linesGrid"));
    // The grid works on the window's own table by pointer, which the destructor has to take back.
    m_grid->setTable(&m_lines);
    // Cells cannot be edited in place; lines are changed through the editor that editTemplateLines
    // opens.
    m_grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    coreui::ApplyGridStyles(m_grid->view());
    splitter->addWidget(pages);
    splitter->addWidget(m_grid);
    splitter->setSizes({200, 600});
    layout->addWidget(splitter, 1);

    auto *treeMenu = new QMenu(this);
    treeMenu->addAction(QStringLiteral("刷新"), this, &ProductTemplatesWindow::loadTemplateNames);
    treeMenu->addAction(QStringLiteral("展开"), m_tree, &QTreeWidget::expandAll);
    treeMenu->addAction(QStringLiteral("收拢"), m_tree, &QTreeWidget::collapseAll);
    coreui::AttachContextMenu(m_tree, treeMenu);
    auto *gridMenu = new QMenu(this);
    coreui::AddRefreshAction(gridMenu, this, [this] { loadTemplateLines(); });
    gridMenu->addAction(QStringLiteral("导出数据"), this, &ProductTemplatesWindow::exportLines);
    coreui::AttachContextMenu(m_grid->view(), gridMenu);

    // The signal's item and column are dropped: the slot reads the tree's current item, so it can
    // also be called without a click.
    connect(m_tree, &QTreeWidget::itemClicked, this, &ProductTemplatesWindow::loadTemplateLines);
    connect(m_editButton, &QPushButton::clicked, this, &ProductTemplatesWindow::editTemplateLines);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    coreui::SizeFormToWorkArea(this);
    coreui::EnsureMinFormSize(this);
}

// Members are destroyed before the child widgets, which go in the QWidget destructor. Without this
// the grid would for a while point to a dead m_lines.
ProductTemplatesWindow::~ProductTemplatesWindow()
{
    m_grid->setTable(nullptr);
}

void ProductTemplatesWindow::firstShown()
{
    loadTemplateNames();
}

// Reads the names in a worker and continues with the columns and lines in afterOff. The order
// matters: the lines need a current template, and that exists only once the tree is filled.
void ProductTemplatesWindow::loadTemplateNames()
{
    // The window can be closed while the worker or the column load is under way, so the later
    // callbacks test this pointer before they touch a member.
    QPointer<ProductTemplatesWindow> self(this);
    coreui::WorkerOptions options; // the tree's own indicator
    options.afterOff = [self](QWidget *) {
        if (!self)
            return;
        coreui::ShowBusy(self->m_treeBusy, false);
        // Then the grid's columns, then the lines of the first template.
        coreui::StartGridCfgLoad(self, self->m_grid, QStringLiteral("产品模板明细1"), [self](const QString &) {
            if (!self)
                return;
            // setCurrentItem does not emit itemClicked, so the lines are read by the explicit call
            // below. That call is made for an empty tree too, where the id is 0.
            if (QTreeWidgetItem *first = self->m_tree->topLevelItem(0))
                self->m_tree->setCurrentItem(first);
            self->loadTemplateLines();
        });
    };
    coreui::RunWindowWorker(this, options, [self](coreui::WorkerContext &context) {
        // The request runs in the worker; the widgets are touched only inside ui().
        context.ui([&]() { coreui::ShowBusy(self->m_treeBusy, true); });
        core::HttpClient client;
        core::MemTable names;
        // Only templates with useflag 0 are listed. Those with the higher defaultflag come first,
        // so a default template becomes the first item, the one selected after loading.
        core::PostGetPackData(names, client, 0, QStringLiteral("aa_chargemodal"), QStringLiteral("chargemodalid,name"),
                              QStringLiteral("defaultflag desc,name asc"), 1, QStringLiteral("useflag=0"));
        // The names table is captured by reference and lives in the worker function, so this block
        // has to run before that function returns.
        context.ui([&]() {
            self->m_tree->clear();
            // A negative index means the reply lacks the column, as after a failed read; the tree
            // then stays empty.
            const int id = names.fieldIndex(u"chargemodalid"), name = names.fieldIndex(u"name");
            if (id >= 0 && name >= 0)
                for (int r = 0; r < names.rowCount(); ++r) {
                    auto *item = new QTreeWidgetItem(QStringList{names.text(r, name)});
                    item->setData(0, kTemplateIdRole, names.integer(r, id));
                    // The item is created without a parent; from here on the tree owns it, and
                    // clear() deletes it on the next load.
                    self->m_tree->addTopLevelItem(item);
                }
            self->m_tree->expandAll();
        });
    });
}

// The condition is kept in a member so that lineCondition() can return it. For template 7 it is
// "1=1 and a.chargemodalid=7"; the "a." depends on the alias in the table text below. Without a
// current item the id is 0. linesLoaded is emitted from the read's callback, not on return from
// here.
void ProductTemplatesWindow::loadTemplateLines()
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    const qint64 id = item ? item->data(0, kTemplateIdRole).toLongLong() : 0;
    m_lineCondition = QStringLiteral("1=1 and a.chargemodalid=") + QString::number(id);
    coreui::ReadGridRows(this, m_grid, m_lines, QStringLiteral("aa_chargemodaldetail a"), QStringLiteral("tablecode asc"),
                         m_lineCondition, [this] { Q_EMIT linesLoaded(); });
}

// Checks the right first, then that there are templates, then that one is chosen, each with its
// own message.
void ProductTemplatesWindow::editTemplateLines()
{
    if (!coreui::HasRightOrTell(QStringLiteral("0102503"), QStringLiteral("产品模板"), QStringLiteral("新增")))
        return;
    if (m_tree->topLevelItemCount() == 0) {
        coreui::ShowInfo(QStringLiteral("请先在基础数据->系统字典中新增产品模板名称！"));
        return;
    }
    QTreeWidgetItem *item = m_tree->currentItem();
    // An item can be current without being selected, for instance after a Ctrl+click, so both are
    // asked.
    if (!item || !item->isSelected()) {
        coreui::ShowInfo(QStringLiteral("请先选择模板名称！"));
        return;
    }
    TemplateLineEditor editor(item->data(0, kTemplateIdRole).toLongLong(), item->text(0), this);
    // exec() blocks until the editor closes; the lines are read again only if something was saved.
    editor.exec();
    if (editor.saved())
        loadTemplateLines();
}

// HasRightOrTell informs the user itself when the right is missing, so there is no other branch.
void ProductTemplatesWindow::exportLines()
{
    if (coreui::HasRightOrTell(QStringLiteral("0102510"), QStringLiteral("产品模板"), QStringLiteral("导出")))
        coreui::ExportGrid(this, m_grid);
}

} // namespace masterdata
