/*
 * Shows one category tree, either for maintenance or for picking a node, and runs the edits
 * against the server. Reads go through load, where a worker fetches the rows and fills the tree by
 * way of context.ui; treeLoaded follows afterwards. Adding and modifying open a CategoryNodeEditor
 * and read the tree again only when it reports a save. Deletions go through runDelete, which
 * changes the shown tree in place. The editing commands test their right before anything else, and
 * confirm keeps the picked node for the caller.
 */
#include "masterdata/CategoryTreeWindow.h"

#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/Rights.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WindowHelpers.h"
#include "coreui/WorkerShape.h"
#include "masterdata/CategoryNodeEditor.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <memory>

namespace masterdata
{

CategoryTreeWindow::CategoryTreeWindow(const CategoryTable &tree, Mode mode, QWidget *parent)
    : coreui::FirstShowDialog(parent), m_table(tree), m_mode(mode)
{
    setObjectName(QStringLiteral("categoryTreeWindow"));
    setWindowTitle(tree.caption);
    setMinimumSize(470, 500);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto button = [this, bar](const QString &text, const char *name) {
        QPushButton *b = coreui::CommandButton(text, name, this);
        bar->addWidget(b);
        return b;
    };
    m_addSibling = button(QStringLiteral("新增同级"), "addSiblingButton");
    m_addChild = button(QStringLiteral("新增下级"), "addChildButton");
    m_modify = button(QStringLiteral("修改"), "modifyButton");
    m_delete = button(QStringLiteral("删除"), "deleteButton");
    bar->addStretch(1);
    m_start = button(QStringLiteral("开始更新"), "startUpdateButton");
    QPushButton *close = button(QStringLiteral("退出"), "closeButton");
    layout->addLayout(bar);

    m_treeView = new QTreeWidget(this);
    m_treeView->setObjectName(QStringLiteral("categoryTree"));
    m_treeView->setHeaderHidden(true);
    m_treeView->setToolTip(QStringLiteral("单击右键操作"));
    layout->addWidget(m_treeView, 1);
    m_loadFailed = coreui::NewLoadFailedLabel(this);
    layout->addWidget(m_loadFailed);

    auto *menu = new QMenu(this);
    coreui::AddRefreshAction(menu, this, [this] { reload(); });
    m_deleteAll = menu->addAction(QStringLiteral("全部删除"), this, &CategoryTreeWindow::deleteAll);
    menu->addSeparator();
    menu->addAction(QStringLiteral("展开全部"), m_treeView, &QTreeWidget::expandAll);
    menu->addAction(QStringLiteral("只显示第一级"), m_treeView, &QTreeWidget::collapseAll);
    coreui::AttachContextMenu(m_treeView, menu);

    connect(m_addSibling, &QPushButton::clicked, this, [this] { addNode(false); });
    connect(m_addChild, &QPushButton::clicked, this, [this] { addNode(true); });
    connect(m_modify, &QPushButton::clicked, this, &CategoryTreeWindow::modifyNode);
    connect(m_delete, &QPushButton::clicked, this, &CategoryTreeWindow::deleteNode);
    connect(m_start, &QPushButton::clicked, this, &CategoryTreeWindow::confirm);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // In Maintain mode a double click takes no node, so the dialog stays open.
    connect(m_treeView, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (m_mode == Mode::Pick)
            confirm();
    });

    // Both modes create the same widgets and only hide some, so the button accessors return a
    // valid pointer in either mode.
    const bool pick = mode == Mode::Pick;
    for (QPushButton *b : {m_addSibling, m_addChild, m_modify, m_delete})
        b->setVisible(!pick);
    m_deleteAll->setVisible(!pick);
    m_start->setVisible(pick);
    resize(470, 500);
}

void CategoryTreeWindow::firstShown()
{
    reload();
}

void CategoryTreeWindow::reload()
{
    load({}, 0);
}

// The open nodes and the current one are collected before load, because filling the tree replaces
// its items. With node 3 open and expandId 12, nodes 3 and 12 are opened afterwards; an id of 0 or
// -1 names no node and adds nothing.
void CategoryTreeWindow::reloadKeepingView(qint64 expandId)
{
    QSet<int> open = coreui::ExpandedNodeIds(m_treeView);
    if (expandId > 0)
        open.insert(int(expandId));
    load(open, m_treeView->currentItem() ? coreui::NodeDataOf(m_treeView->currentItem()).id : 0);
}

// Table, key and view state are copied into the worker, so it needs the window only inside
// context.ui. The root node is requested in Pick mode alone.
void CategoryTreeWindow::load(const QSet<int> &open, int current)
{
    QPointer<CategoryTreeWindow> self(this);
    const QString table = m_table.table;
    const QString key = m_table.key;
    const bool root = m_mode == Mode::Pick;
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitLoadText;
    options.afterOff = [self](QWidget *) {
        if (self)
            Q_EMIT self->treeLoaded();
    };
    coreui::RunWindowWorker(this, options, [self, table, key, root, open, current](coreui::WorkerContext &context) {
        core::HttpClient client;
        core::MemTable rows;
        QString error;
        coreui::LoadCategoryRows(rows, client, table, &error);
        // The window is tested here, right before its widgets are used, since it may have gone
        // while the rows were read. rows and error are captured by reference, so this relies on
        // ui() having run the lambda before the worker returns.
        context.ui([&]() {
            if (!self)
                return;
            coreui::FillCategoryTree(rows, root, self->m_treeView, key);
            coreui::ShowLoadError(self->m_loadFailed, error);
            coreui::ExpandNodes(self->m_treeView, open, current);
        });
    });
}

// Tells the user about a missing right itself, so callers just return on false.
bool CategoryTreeWindow::allowed(const QString &right, const QString &action)
{
    if (core::HasRight(right))
        return true;
    coreui::ShowInfo(core::MissingRightMessage(QString::fromUtf16(core::kStaffMenuPath), m_table.caption, action));
    return false;
}

void CategoryTreeWindow::confirm()
{
    QTreeWidgetItem *item = m_treeView->currentItem();
    if (!item || !item->isSelected()) {
        coreui::ShowInfo(QStringLiteral("请先选择类别！"));
        return;
    }
    // Keeps the node's data and not the tree item, which goes away with the tree.
    m_picked = coreui::NodeDataOf(item);
    m_confirmed = true;
    accept();
}

// With node 12 under parent 5 selected, a child gets parent 12 and a sibling gets parent 5.
// Without a current node, or when the id found is 0 or less, the new node goes to the top level as
// -1.
void CategoryTreeWindow::addNode(bool child)
{
    if (!allowed(m_table.addRight, QStringLiteral("新增")))
        return;
    QTreeWidgetItem *selected = m_treeView->currentItem();
    qint64 parentId = -1;
    if (selected) {
        const coreui::NODEDATA node = coreui::NodeDataOf(selected);
        parentId = child ? node.id : node.parentid;
        if (parentId <= 0)
            parentId = -1;
    }
    CategoryNodeEditor editor(m_table, child ? CategoryNodeEditor::Mode::AddChild : CategoryNodeEditor::Mode::AddSibling,
                              parentId, this);
    // Emitted before exec(), which does not return until the editor has closed.
    Q_EMIT nodeEditorOpening(&editor);
    editor.exec();
    // saved() decides and not the result of exec(), because an editor that saved several nodes and
    // was then cancelled ends as Rejected. Opening the parent makes the new nodes visible.
    if (editor.saved())
        reloadKeepingView(parentId);
}

void CategoryTreeWindow::modifyNode()
{
    if (!allowed(m_table.modifyRight, QStringLiteral("修改")))
        return;
    QTreeWidgetItem *selected = m_treeView->currentItem();
    if (!selected)
        return;
    const coreui::NODEDATA node = coreui::NodeDataOf(selected);
    CategoryNodeEditor editor(m_table, CategoryNodeEditor::Mode::Modify, node.parentid > 0 ? node.parentid : -1,
                              this);
    // Has to come before exec(), as the editor takes its node id and the texts to compare with
    // from here.
    editor.setNode(node.id, node.name, node.tablecode);
    Q_EMIT nodeEditorOpening(&editor);
    editor.exec();
    if (editor.saved())
        reloadKeepingView();
}

void CategoryTreeWindow::deleteNode()
{
    if (!allowed(m_table.deleteRight, QStringLiteral("删除")))
        return;
    QTreeWidgetItem *selected = m_treeView->currentItem();
    if (!selected)
        return;
    if (!coreui::ShowDiscardQuestion(QStringLiteral("是否确定删除数据？")))
        return;
    // This looks at the items shown in the tree and not at the server, so it reflects the last
    // load. A node with children is refused before any request is sent.
    if (selected->childCount() > 0) {
        coreui::ShowInfo(QStringLiteral("该类别包含下级分类，请先删除下级分类！"));
        return;
    }
    const coreui::NODEDATA node = coreui::NodeDataOf(selected);
    // The condition names a single node, for example "goodstypeid=12". The empty body is not used,
    // because a node is passed.
    runDelete({}, m_table.key + QLatin1Char('=') + QString::number(node.id), selected);
}

void CategoryTreeWindow::deleteAll()
{
    if (!allowed(m_table.deleteRight, QStringLiteral("删除")))
        return;
    if (!coreui::ShowDiscardQuestion(QStringLiteral("是否确定删除所有数据？")))
        return;
    // Every category goes at once, without a way back: a second question.
    if (coreui::ShowMessage(this, QMessageBox::Warning, QStringLiteral("询问"),
                            QStringLiteral("全部删除将删除%1的所有类别，且不能恢复！\r\n是否继续？").arg(m_table.caption),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // Passing nullptr for the node is what makes runDelete send the tree body and ignore the
    // condition.
    runDelete(TreeDeleteAllBody(m_table), QString(), nullptr);
}

// The node decides the route: with nullptr treeBody is posted through PostTree, otherwise the
// condition goes to core::PostDelete. The unused argument may be empty.
void CategoryTreeWindow::runDelete(const core::JsonBody &treeBody, const QString &condition, QTreeWidgetItem *node)
{
    QPointer<CategoryTreeWindow> self(this);
    const bool all = node == nullptr;
    // Only the id is kept for the callback; the item itself could have been replaced by then.
    const int nodeId = node ? coreui::NodeDataOf(node).id : 0;
    const QString table = m_table.table;
    // Holds the failure text until the worker overwrites it, so a worker that ends early is
    // reported as a failure.
    auto message = std::make_shared<QString>(QStringLiteral("删除失败！"));
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitDeleteText;
    options.afterOff = [self, message, all, nodeId](QWidget *) {
        if (!self)
            return;
        if (!message->isEmpty()) {
            coreui::ShowInfo(*message);
        } else if (all) {
            self->m_treeView->clear();
        } else {
            // The node leaves without a reload; the rest keeps its expansion.
            QTreeWidgetItemIterator it(self->m_treeView);
            // Finds the item by id and removes it from the tree by deleting it. The loop stops at
            // once, so the iterator is not advanced from a deleted item; if the id is no longer
            // there, nothing changes.
            for (; *it; ++it)
                if (coreui::NodeDataOf(*it).id == nodeId) {
                    delete *it;
                    break;
                }
        }
        // Sent after failures too, and only once the tree has been updated, so handlers see the
        // new state.
        Q_EMIT self->deleteFinished(*message);
    };
    coreui::RunWindowWorker(this, options, [treeBody, condition, table, all, message](coreui::WorkerContext &) {
        core::HttpClient client;
        *message = all ? PostTree(client, treeBody, QStringLiteral("删除失败！"))
                       : core::PostDelete(client, table, condition);
    });
}

} // namespace masterdata
