#pragma once

#include "coreui/CategoryTree.h"
#include "coreui/FirstShowDialog.h"
#include "masterdata/CategoryTreeRules.h"

#include <QSet>

class QAction;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace masterdata
{

// One category tree (products or customers) in a modal window. Maintenance:
// "新增同级", "新增下级", "修改" through the node editor, "删除" of one node
// and "全部删除" of every node, each under the table's right. Pick mode (the
// batch updates): the editing commands hidden, the root "全部" on top, and a
// double click or "开始更新" takes the selected node. The reads and writes run
// in workers under the wait window with the window's own table and client.
class CategoryTreeWindow : public coreui::FirstShowDialog
{
    Q_OBJECT
  public:
    enum class Mode { Maintain, Pick };
    CategoryTreeWindow(const CategoryTable &tree, Mode mode, QWidget *parent = nullptr);

    bool confirmed() const { return m_confirmed; }
    // The picked node (the root "全部" has id -1).
    coreui::NODEDATA picked() const { return m_picked; }
    QTreeWidget *tree() const { return m_treeView; }
    QPushButton *confirmButton() const { return m_start; }
    QPushButton *addSiblingButton() const { return m_addSibling; }
    QPushButton *addChildButton() const { return m_addChild; }
    QPushButton *modifyButton() const { return m_modify; }
    QPushButton *deleteButton() const { return m_delete; }
    QAction *deleteAllAction() const { return m_deleteAll; }

    void confirm();
    // Reads the tree again, shown collapsed.
    void reload();
    // Reads the tree again after an edit: the nodes open before stay open, the
    // node `expandId` (a new node's parent) opens too, the current node stays.
    void reloadKeepingView(qint64 expandId = 0);
    void addNode(bool child);
    void modifyNode();
    void deleteNode();
    void deleteAll();

  Q_SIGNALS:
    void treeLoaded();
    // A deletion has ended with the server's message ("" on success).
    void deleteFinished(const QString &message);
    // The node editor is about to open (tests answer it).
    void nodeEditorOpening(QDialog *editor);

  protected:
    void firstShown() override;

  private:
    void load(const QSet<int> &open, int current);
    bool allowed(const QString &right, const QString &action);
    void runDelete(const core::JsonBody &treeBody, const QString &condition, QTreeWidgetItem *node);

    CategoryTable m_table;
    Mode m_mode;
    bool m_confirmed = false;
    coreui::NODEDATA m_picked;
    QTreeWidget *m_treeView;
    QLabel *m_loadFailed;
    QPushButton *m_addSibling;
    QPushButton *m_addChild;
    QPushButton *m_modify;
    QPushButton *m_delete;
    QPushButton *m_start;
    QAction *m_deleteAll;
};

} // namespace masterdata
