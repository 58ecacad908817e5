#pragma once

#include "coreui/CategoryTree.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;

namespace masterdata
{

// The category tree of a table as a picker: the tree with its root "全部";
// a double click on a node or "开始更新" confirms the selected node ("请先选择类别！"
// without one). The batch updates of customers and products pick their new
// category here.
class CategoryPicker : public QDialog
{
    Q_OBJECT
  public:
    CategoryPicker(const QString &table, const QString &idColumn, const QString &caption, QWidget *parent = nullptr);

    bool confirmed() const { return m_confirmed; }
    // The picked node (the root "全部" has id -1).
    coreui::NODEDATA picked() const { return m_picked; }
    QTreeWidget *tree() const { return m_tree; }
    QPushButton *confirmButton() const { return m_start; }
    void confirm();

  Q_SIGNALS:
    void treeLoaded();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    QString m_table, m_idColumn;
    bool m_confirmed = false;
    bool m_started = false;
    coreui::NODEDATA m_picked;
    QTreeWidget *m_tree;
    QPushButton *m_start;
};

} // namespace masterdata
