/*
 * Builds the category and department trees of the list windows, from reading the rows off the
 * server to nesting and expanding the nodes. A worker reads the rows into a MemTable, and the UI
 * thread then turns them into nodes that each carry a NODEDATA record. Nesting, remembering open
 * nodes and restoring them all read that record back through NodeDataOf. A fill deletes the old
 * nodes, so a window that wants to keep its open branches has to take ExpandedNodeIds before the
 * fill and call ExpandNodes after it.
 */
#include "coreui/CategoryTree.h"

#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"
#include "core/TransText.h"
#include "coreui/ActivityIndicator.h"
#include "coreui/WindowHelpers.h"
#include "coreui/WorkerShape.h"

#include <QBoxLayout>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace coreui
{

namespace
{

// The node has no owner until the caller inserts it into a tree or under another node. The name is
// stored twice, as the node's text and inside the record, so a rename has to change both.
QTreeWidgetItem *makeNode(const NODEDATA &data, const QIcon &icon)
{
    auto *item = new QTreeWidgetItem(QStringList{data.name});
    item->setData(0, Qt::UserRole, QVariant::fromValue(data));
    if (!icon.isNull())
        item->setIcon(0, icon);
    return item;
}

// Walks from `candidate` up to the top level and reports whether `node` is on that path,
// `candidate` itself included. The fill passes the wanted parent as `candidate`: a hit means the
// move would hang the node beneath itself.
bool isSelfOrAncestor(const QTreeWidgetItem *candidate, const QTreeWidgetItem *node)
{
    for (const QTreeWidgetItem *p = candidate; p; p = p->parent())
        if (p == node)
            return true;
    return false;
}

// A column index of -1 and a value that does not convert to an int both give false, and `out` then
// keeps its old value.
bool readInt(const core::MemTable &rows, int row, int col, int *out)
{
    if (col < 0)
        return false;
    bool ok = false;
    const int v = rows.value(row, col).toInt(&ok);
    if (!ok)
        return false;
    *out = v;
    return true;
}

} // namespace

NODEDATA NodeDataOf(const QTreeWidgetItem *item)
{
    return item ? item->data(0, Qt::UserRole).value<NODEDATA>() : NODEDATA{};
}

// Works in two passes: every row first becomes a top-level node entered in `lookup` by its id, and
// only then are nodes moved under their parents. The passes cannot be merged, because a parent may
// come later in the rows than its child.
void FillCategoryTree(const core::MemTable &rows, bool addRoot, QTreeWidget *tree, const QString &idColumn,
                      const QIcon &icon)
{
    if (!tree)
        return;
    tree->clear();
    tree->setUpdatesEnabled(false);
    QHash<QString, QTreeWidgetItem *> lookup;
    QTreeWidgetItem *root = nullptr;
    if (addRoot) {
        root = makeNode(NODEDATA{-1, -1, core::TransText(QStringLiteral("全部")), QStringLiteral("-1"),
                                 QStringLiteral("-1")},
                        icon);
        tree->addTopLevelItem(root);
        // Rows with parentid -1 find the root through this entry and so land below it. As the key
        // is taken first, a row whose own id is -1 cannot replace the root.
        lookup.insert(QStringLiteral("-1"), root);
    }

    const int idCol = rows.isOpen() ? rows.fieldIndex(idColumn) : -1;
    const int parentCol = rows.isOpen() ? rows.fieldIndex(u"parentid") : -1;
    const int nameCol = rows.isOpen() ? rows.fieldIndex(u"name") : -1;
    const int levelCol = rows.isOpen() ? rows.fieldIndex(u"levelcode") : -1;
    const int codeCol = rows.isOpen() ? rows.fieldIndex(u"tablecode") : -1;
    // The id and parent columns are not tested here; when one is missing, readInt fails on the
    // first row and no row becomes a node.
    bool complete = rows.isOpen() && nameCol >= 0 && levelCol >= 0 && codeCol >= 0;
    QList<QTreeWidgetItem *> made;
    for (int r = 0; complete && r < rows.rowCount(); ++r) {
        NODEDATA data;
        if (!readInt(rows, r, idCol, &data.id) || !readInt(rows, r, parentCol, &data.parentid)) {
            // This also skips the nesting pass, so after a bad row the nodes made so far stay flat
            // at the top level.
            complete = false;
            break;
        }
        data.name = rows.text(r, nameCol);
        data.levelcode = rows.text(r, levelCol);
        data.tablecode = rows.text(r, codeCol);
        QTreeWidgetItem *node = makeNode(data, icon);
        tree->addTopLevelItem(node);
        made.append(node);
        // A repeated id keeps its first node.
        const QString key = QString::number(data.id);
        if (!lookup.contains(key))
            lookup.insert(key, node);
    }

    if (complete) {
        for (QTreeWidgetItem *node : made) {
            QTreeWidgetItem *parent = lookup.value(QString::number(NodeDataOf(node).parentid));
            // Example: row 1 names parent 2 and row 2 names parent 1. Node 1 moves under node 2;
            // for node 2 the path up from node 1 then reaches node 2 itself, so it stays at the
            // top.
            if (!parent || isSelfOrAncestor(parent, node))
                continue;
            // Earlier moves shift the top-level positions, so the index is looked up again for
            // each node.
            const int at = tree->indexOfTopLevelItem(node);
            if (at < 0)
                continue;
            // The node must leave the top level first, since addChild ignores an item that still
            // belongs to a tree.
            tree->takeTopLevelItem(at);
            parent->addChild(node);
        }
    }
    tree->setUpdatesEnabled(true);
    // Collapsing comes before the root is expanded; the other way round the root would be closed
    // again.
    tree->collapseAll();
    if (root)
        root->setExpanded(true);
}

// The iterator also visits nodes inside collapsed branches, so an open node that is currently
// hidden is reported too.
QSet<int> ExpandedNodeIds(const QTreeWidget *tree)
{
    QSet<int> ids;
    if (!tree)
        return ids;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it)
        if ((*it)->isExpanded())
            ids.insert(NodeDataOf(*it).id);
    return ids;
}

// Opens nodes but closes none, so it fits a freshly filled, collapsed tree. A currentId of 0
// leaves the current node alone; if several nodes share the id, the last one visited becomes
// current.
void ExpandNodes(QTreeWidget *tree, const QSet<int> &ids, int currentId)
{
    if (!tree)
        return;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const int id = NodeDataOf(*it).id;
        if (ids.contains(id))
            for (QTreeWidgetItem *node = *it; node; node = node->parent())
                node->setExpanded(true);
        if (currentId != 0 && id == currentId)
            tree->setCurrentItem(*it);
    }
}

bool LoadCategoryRows(core::MemTable &rows, core::HttpClient &client, const QString &tableName, QString *error)
{
    const core::PackDataResult result = core::PostGetPackData(rows, client, 0, tableName, QStringLiteral("*"),
                                                              QStringLiteral("tablecode asc"), 1, QString());
    // Written on success as well, so a message left from an earlier call is cleared.
    if (error)
        *error = result.Error;
    return result.Error.isEmpty();
}

void StartTreeLoad(QWidget *window, QTreeWidget *tree, ActivityIndicator *busy,
                   std::function<void(core::HttpClient &client, core::MemTable &rows)> read,
                   std::function<void(const core::MemTable &rows, QTreeWidget *tree)> fill,
                   std::function<void()> done)
{
    // The window may close while the rows are being read. These guarded pointers turn null with
    // their widgets, and the fill is then skipped.
    QPointer<QTreeWidget> target = tree;
    QPointer<ActivityIndicator> indicator = busy;
    WorkerOptions options;
    options.afterOff = [indicator, done](QWidget *) {
        ShowBusy(indicator.data(), false);
        if (done)
            done();
    };
    RunWindowWorker(window, options, [target, indicator, read, fill](WorkerContext &context) {
        context.ui([&]() { ShowBusy(indicator.data(), true); });
        core::HttpClient client;
        core::MemTable rows;
        read(client, rows);
        // `rows` is a local of the worker captured by reference, so this step has to finish before
        // the worker function returns.
        context.ui([&]() {
            if (target)
                fill(rows, target.data());
        });
    });
}

// The result of the read is not passed on: if the rows are not open afterwards, the fill shows
// just the root.
void StartCategoryTreeLoad(QWidget *window, QTreeWidget *tree, ActivityIndicator *busy, const QString &tableName,
                           const QString &idColumn, std::function<void()> done)
{
    StartTreeLoad(
        window, tree, busy,
        [tableName](core::HttpClient &client, core::MemTable &rows) { LoadCategoryRows(rows, client, tableName); },
        [idColumn](const core::MemTable &rows, QTreeWidget *target) { FillCategoryTree(rows, true, target, idColumn); },
        std::move(done));
}

CategoryPage MakeCategoryPage(QWidget *parent)
{
    CategoryPage p;
    p.page = new QWidget(parent);
    p.layout = new QVBoxLayout(p.page);
    p.tree = new QTreeWidget(p.page);
    p.tree->setObjectName(QStringLiteral("categoryTree"));
    p.tree->setHeaderHidden(true);
    p.tree->setToolTip(QStringLiteral("单击右键更多操作......"));
    // Stretch 1 against 0 gives the spare height to the tree, so the indicator takes only its own
    // size.
    p.layout->addWidget(p.tree, 1);
    p.busy = new ActivityIndicator(p.page);
    p.busy->setObjectName(QStringLiteral("treeBusy"));
    ShowBusy(p.busy, false);
    p.layout->addWidget(p.busy, 0, Qt::AlignHCenter);
    return p;
}

void AttachCategoryTreeMenu(QTreeWidget *tree, QWidget *owner, std::function<void()> reload)
{
    auto *menu = new QMenu(owner);
    // `owner` is the context of this action, so `reload` is no longer called once `owner` is
    // destroyed.
    menu->addAction(QStringLiteral("刷新"), owner, std::move(reload));
    menu->addAction(QStringLiteral("展开"), tree, &QTreeWidget::expandAll);
    menu->addAction(QStringLiteral("收拢"), tree, &QTreeWidget::collapseAll);
    AttachContextMenu(tree, menu);
}

bool LoadDepartmentRows(core::MemTable &rows, core::HttpClient &client)
{
    const core::PackDataResult result =
        core::PostGetPackData(rows, client, 0, QStringLiteral("aa_department"), QStringLiteral("departmentid,name"),
                              QStringLiteral("name asc"), 1, QStringLiteral("useflag=0"));
    return result.Error.isEmpty();
}

// The list is flat, so no parent lookup is needed; each record names -1, the root's id, as its
// parent. A department id that is not a number ends the loop, and the departments added before it
// stay.
void FillDepartmentTree(const core::MemTable &rows, QTreeWidget *tree, const QIcon &icon)
{
    if (!tree)
        return;
    tree->clear();
    QTreeWidgetItem *root = makeNode(NODEDATA{-1, -1, core::TransText(QStringLiteral("全部")), QString(), QString()},
                                     icon);
    tree->addTopLevelItem(root);
    const int idCol = rows.isOpen() ? rows.fieldIndex(u"departmentid") : -1;
    const int nameCol = rows.isOpen() ? rows.fieldIndex(u"name") : -1;
    for (int r = 0; idCol >= 0 && nameCol >= 0 && r < rows.rowCount(); ++r) {
        int id = 0;
        if (!readInt(rows, r, idCol, &id))
            break;
        root->addChild(makeNode(NODEDATA{id, -1, rows.text(r, nameCol), QString(), QString()}, icon));
    }
    tree->expandAll();
}

} // namespace coreui
