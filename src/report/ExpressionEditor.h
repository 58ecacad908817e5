#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace report {

class Report;

// Edits a text with [expressions]: the five data sets with their fields (known
// from the server's answer even without rows), the variables, and the
// functions by category with their declaration and description. A double
// click inserts the item at the cursor; OK checks the text first.
class ExpressionEditor : public QDialog
{
    Q_OBJECT
public:
    ExpressionEditor(const Report &report, const QString &text, QWidget *parent = nullptr);
    QString text() const;
    void setText(const QString &text);
    QTreeWidget *itemTree() const { return m_tree; }
    // Inserts an item of the tree as the editor would on a double click.
    void insertItem(QTreeWidgetItem *item);
    // Empty when the text is a valid template text, else the problem.
    QString check() const;

    void accept() override;

private:
    const Report &m_report;
    QPlainTextEdit *m_edit;
    QTreeWidget *m_tree;
    QLabel *m_help;
    QLabel *m_status;
};

} // namespace report
