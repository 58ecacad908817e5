#pragma once

#include "printing/PrintTemplateStore.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace printing {

// "打印资料": adds a template (a copy of the kind's factory sample or of an
// imported file) or changes the name, custom title, description and default
// flag of one. Modal, opened by the template list.
class PrintTemplateDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Mode { New, Edit };
    // New: the family and kind of the list's tree node and the imported file
    // (empty: the sample). Edit: `row` is the template to change.
    PrintTemplateDialog(Mode mode, int family, int kind, const QString &sourceFile, const PrintTemplate &row,
                        QWidget *owner = nullptr);

    // The row as saved (new or changed); valid after the dialog was accepted.
    const PrintTemplate &savedTemplate() const { return m_row; }

    QComboBox *kindBox() const { return m_kind; }
    QLineEdit *styleNameEdit() const { return m_styleName; }
    QLineEdit *customTitleEdit() const { return m_customTitle; }
    QLineEdit *remarkEdit() const { return m_remark; }
    QLineEdit *fileNameEdit() const { return m_fileName; }
    QCheckBox *defaultBox() const { return m_default; }
    QPushButton *saveButton() const { return m_save; }

    // Proposes a style name (the import fills it from the file name).
    void setStyleName(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void saveTemplate();
    void refuse(const QString &message);

    Mode m_mode;
    int m_family;
    int m_kindValue;
    QString m_source;
    PrintTemplate m_row;
    QComboBox *m_kind;
    QLineEdit *m_styleName;
    QLineEdit *m_customTitle;
    QLineEdit *m_remark;
    QLineEdit *m_fileName;
    QCheckBox *m_default;
    QPushButton *m_save;
    QPushButton *m_cancel;
};

} // namespace printing
