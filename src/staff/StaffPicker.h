#pragma once

#include "coreui/FirstShowDialog.h"
#include "staff/StaffRequests.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace coreui
{
class CodeNamePickList;
class PickBox;
class PopupPanel;
} // namespace coreui

namespace staff
{

// The modal list in which the operator ticks active staff members, filtered
// by department and keyword. Its mode decides who is offered: every staff
// member, the operators, the operators other than a chosen source operator
// (the column settings' layout copy), or the operators without the
// administrator flag other than the one whose rights are copied. The opener
// reads confirmed(), checkedIds() and, in the source mode, sourceId() after
// the modal run. The lists are read in workers.
class StaffPicker : public coreui::FirstShowDialog
{
    Q_OBJECT
  public:
    StaffPicker(StaffPickMode mode, QWidget *parent = nullptr);

    // Mode CopyTargets: the staff member left out (the rights' source).
    void setExcludedStaffId(qint64 id) { m_excluded = id; }

    bool confirmed() const { return m_confirmed; }
    // The staff ids of the ticked rows, in the list's order.
    QList<qint64> checkedIds() const;
    // Mode OtherOperators: the source operator (0: none chosen).
    qint64 sourceId() const;
    void setSource(qint64 id, const QString &name);

    QTreeWidget *departmentTree() const { return m_tree; }
    QTreeWidget *staffList() const { return m_list; }
    QLineEdit *keywordBox() const { return m_keyword; }
    coreui::PickBox *sourceBox() const { return m_source; }
    QPushButton *confirmButton() const { return m_confirm; }
    // The where text of the last list read.
    const QString &lastWhere() const { return m_lastWhere; }

    // The commands.
    void search();
    void chooseDepartment(QTreeWidgetItem *item);
    void confirm();
    void sortByColumn(int column);

  Q_SIGNALS:
    void departmentsLoaded();
    void listLoaded();

  protected:
    void firstShown() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void loadDepartments();
    void loadList();

    StaffPickMode m_mode;
    qint64 m_excluded = 0;
    bool m_confirmed = false;
    QString m_searchCondition = QStringLiteral("1=1");
    QString m_lastWhere;
    int m_sortColumn = -1;
    bool m_sortAscending = true;

    QTreeWidget *m_tree;
    QTreeWidget *m_list;
    QLineEdit *m_keyword;
    QLabel *m_sourceLabel;
    coreui::PickBox *m_source;
    coreui::PopupPanel *m_sourcePanel;
    coreui::CodeNamePickList *m_sourceList;
    QPushButton *m_confirm;
};

} // namespace staff
