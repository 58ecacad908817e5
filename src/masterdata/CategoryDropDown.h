#pragma once

#include <QObject>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace coreui
{
class ActivityIndicator;
class PickBox;
class PopupPanel;
} // namespace coreui

namespace masterdata
{

// The category box of a record editor: a read-only box whose drop-down is the
// category tree with "清空数据" and "退出". Double-click or Enter in the tree
// takes a node (the root "全部" empties the box) and moves the focus on; the
// down-arrow key opens the drop-down. The tree is read in a worker with the
// editor's own table and client, so a directory reading its tree at the same
// time never shares them.
class CategoryDropDown : public QObject
{
    Q_OBJECT
  public:
    CategoryDropDown(QWidget *editor, const QString &table, const QString &keyColumn);

    coreui::PickBox *box() const { return m_box; }
    QTreeWidget *tree() const { return m_tree; }
    coreui::ActivityIndicator *busy() const { return m_busy; }
    // Where the focus goes after a node was taken.
    void setNextFocus(QWidget *next) { m_next = next; }

    qint64 id() const;
    QString name() const;
    void set(qint64 id, const QString &name);
    void clear() { set(0, QString()); }
    // Takes a node of the tree as double-click or Enter does.
    void pick(QTreeWidgetItem *item);
    // Reads the tree (once, when the editor is first shown).
    void load();

  Q_SIGNALS:
    void loaded();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QWidget *m_editor;
    QString m_table;
    QString m_key;
    coreui::PickBox *m_box;
    coreui::PopupPanel *m_panel;
    QTreeWidget *m_tree;
    coreui::ActivityIndicator *m_busy;
    QWidget *m_next = nullptr;
};

} // namespace masterdata
