#pragma once

#include "masterdata/CategoryTreeRules.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace masterdata
{

// "分类资料": the name and code of one node of a category tree. Modes: a new
// sibling, a new child (under parentId) or the node nodeId. "保存新增" saves
// and stays for the next node; "保存退出" saves and closes; "取消退出" and Esc
// close (asking first when something typed is unsaved). The saves run in a
// worker under the wait window. saved() tells the tree to read itself again.
class CategoryNodeEditor : public QDialog
{
    Q_OBJECT
  public:
    enum class Mode { AddSibling = 0, AddChild = 1, Modify = 2 };
    CategoryNodeEditor(const CategoryTable &tree, Mode mode, qint64 parentId, QWidget *parent = nullptr);

    // For Modify: the node and its texts.
    void setNode(qint64 nodeId, const QString &name, const QString &code);

    bool saved() const { return m_saved; }
    QLineEdit *nameBox() const { return m_name; }
    QLineEdit *codeBox() const { return m_code; }
    QPushButton *saveNewButton() const { return m_saveNew; }
    QPushButton *saveCloseButton() const { return m_saveClose; }
    QPushButton *cancelButton() const { return m_cancel; }

    // The buttons.
    void saveAndNew() { startSave(false); }
    void saveAndClose() { startSave(true); }

  Q_SIGNALS:
    // A save has ended (refused or failed: false).
    void saveFinished(bool ok);

  protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    // Checks the boxes and sends the node in a worker; closes afterwards when
    // asked and the save succeeded (or there was nothing to save).
    void startSave(bool closeAfter);
    void finishSave(bool ok, bool closeAfter);
    bool unsavedChanges() const;
    QPushButton *modeSaveButton() const;

    CategoryTable m_tree;
    Mode m_mode;
    qint64 m_parentId;
    qint64 m_nodeId = 0;
    QString m_oldName;
    QString m_oldCode;
    bool m_saved = false;
    bool m_cancelled = false;
    bool m_mayClose = false;
    QLineEdit *m_name;
    QLineEdit *m_code;
    QPushButton *m_saveNew;
    QPushButton *m_saveClose;
    QPushButton *m_cancel;
};

} // namespace masterdata
