#pragma once

#include <QIcon>
#include <QMetaType>
#include <QSet>
#include <QString>

#include <functional>

class QTreeWidget;
class QVBoxLayout;
class QWidget;
class QTreeWidgetItem;

namespace core
{
class HttpClient;
class MemTable;
} // namespace core

namespace coreui
{

class ActivityIndicator;

// The record every node of a category tree carries.
struct NODEDATA {
    int id = 0;       // the category's id; -1 for the root "全部"
    int parentid = 0; // the id of its parent category
    QString name;     // also the node's text
    QString levelcode;
    QString tablecode;
};

// The node's record (in its data under Qt::UserRole); a default record for null.
NODEDATA NodeDataOf(const QTreeWidgetItem *item);

// Replaces the tree's content with the category rows: every row a node with
// its record, each node moved under the node its "parentid" names (as its
// last child), so that a child listed before its parent still ends under it.
// A node whose parent is missing stays at the top level; a node that names
// itself or one of its own descendants as its parent stays where it is, so a
// cycle of parents cannot loop. With addRoot the first top node is "全部"
// (id -1) and stays expanded one level. Reading stops at a row that lacks a
// column or holds no number where one belongs; the nodes made so far stay.
void FillCategoryTree(const core::MemTable &rows, bool addRoot, QTreeWidget *tree, const QString &idColumn,
                      const QIcon &icon = QIcon());

// The ids of the tree's expanded nodes.
QSet<int> ExpandedNodeIds(const QTreeWidget *tree);
// Expands the nodes with these ids (with their ancestors, so that they show)
// and makes the node `currentId` current when there is one.
void ExpandNodes(QTreeWidget *tree, const QSet<int> &ids, int currentId = 0);

// Reads all rows of a category table ("aa_companytype", "aa_goodstype") sorted
// by "tablecode asc"; false when the read failed, with its reason in `error`.
bool LoadCategoryRows(core::MemTable &rows, core::HttpClient &client, const QString &tableName,
                      QString *error = nullptr);

// The tree load of a window in the worker shape: the tree's own indicator on
// (no wait window, the window stays usable), the rows read in the worker by
// `read`, the tree filled from them on the UI thread by `fill`, the indicator
// off (also after a failure), then `done` on the UI thread.
void StartTreeLoad(QWidget *window, QTreeWidget *tree, ActivityIndicator *busy,
                   std::function<void(core::HttpClient &client, core::MemTable &rows)> read,
                   std::function<void(const core::MemTable &rows, QTreeWidget *tree)> fill,
                   std::function<void()> done = {});
// The same for a category table: the tree with the root "全部" first.
void StartCategoryTreeLoad(QWidget *window, QTreeWidget *tree, ActivityIndicator *busy, const QString &tableName,
                           const QString &idColumn, std::function<void()> done = {});

// The page "类别" of a list window: the category tree (categoryTree, no
// header, the right-click tip) over its own indicator (treeBusy, hidden), in
// a layout the window may add to.
struct CategoryPage {
    QWidget *page = nullptr;
    QVBoxLayout *layout = nullptr;
    QTreeWidget *tree = nullptr;
    ActivityIndicator *busy = nullptr;
};
CategoryPage MakeCategoryPage(QWidget *parent);
// The tree's right-click menu: "刷新" (`reload`), "展开", "收拢".
void AttachCategoryTreeMenu(QTreeWidget *tree, QWidget *owner, std::function<void()> reload);
// Reads the departments in use ("departmentid,name" of aa_department, by name);
// false when the read failed.
bool LoadDepartmentRows(core::MemTable &rows, core::HttpClient &client);
// The departments as children of the root "全部" (id -1), each node carrying
// its departmentid; fully expanded. A failed read leaves the root alone.
void FillDepartmentTree(const core::MemTable &rows, QTreeWidget *tree, const QIcon &icon = QIcon());

} // namespace coreui

Q_DECLARE_METATYPE(coreui::NODEDATA)
