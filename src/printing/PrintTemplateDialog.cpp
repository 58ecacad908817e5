/*
 * Collects the name, custom title, description and default flag of a print template and hands them
 * to the editing functions, which report failure as a message and success as an empty string. The
 * constructor builds the form and, in Edit mode, fills it from the given row. saveTemplate()
 * checks the name, calls AddTemplate() or ChangeTemplate() and closes the dialog on success; after
 * a refusal it stays open with the input kept. The resulting row remains in m_row for the caller.
 */
#include "printing/PrintTemplateDialog.h"

#include "printing/TemplateEditing.h"

#include "coreui/MessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace printing {

PrintTemplateDialog::PrintTemplateDialog(Mode mode, int family, int kind, const QString &sourceFile,
                                         const PrintTemplate &row, QWidget *owner)
    : QDialog(owner), m_mode(mode), m_family(family), m_kindValue(kind), m_source(sourceFile), m_row(row)
{
    setObjectName(QStringLiteral("PrintTemplateDialog"));
    setWindowTitle(QStringLiteral("打印资料"));
    // The list dialog creates this object on the stack and reads savedTemplate() after exec(), so
    // closing must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("kindBox"));
    m_kind->addItems({KindName(0), KindName(1)});
    // Shown for information: a new template takes its kind from m_kindValue, not from this box.
    m_kind->setEnabled(false);
    // A maxLength of 0 keeps QLineEdit's own default limit, as for the file name; the other fields
    // stop at 50 characters.
    auto line = [this](const char *name, int maxLength) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        if (maxLength > 0)
            edit->setMaxLength(maxLength);
        return edit;
    };
    m_styleName = line("styleNameEdit", 50);
    m_customTitle = line("customTitleEdit", 50);
    m_remark = line("remarkEdit", 50);
    m_fileName = line("fileNameEdit", 0);
    m_fileName->setReadOnly(true);
    m_default = new QCheckBox(QStringLiteral("默认样式"), this);
    m_default->setObjectName(QStringLiteral("defaultBox"));
    m_save = new QPushButton(QStringLiteral("保存(&S)"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // Without auto-default, Enter in a field does not press a button; the key belongs to
    // eventFilter().
    m_save->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("样式类型："), m_kind);
    form->addRow(QStringLiteral("样式名称："), m_styleName);
    form->addRow(QStringLiteral("自定义抬头："), m_customTitle);
    form->addRow(QStringLiteral("说明："), m_remark);
    form->addRow(QStringLiteral("打印文件名称："), m_fileName);
    form->addRow(QString(), m_default);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // Showing.
    if (m_family == 0)
        m_kind->setCurrentIndex(kind == 1 ? 1 : 0);
    m_customTitle->setText(QStringLiteral("收据"));
    if (m_mode == Mode::Edit) {
        // The stored default name is matched against the two kind names; without a match the kind
        // chosen above stays.
        const int index = m_kind->findText(m_row.defaultName);
        if (index >= 0)
            m_kind->setCurrentIndex(index);
        m_styleName->setText(m_row.styleName);
        m_customTitle->setText(m_row.mydefineName);
        m_fileName->setText(m_row.printFile);
        m_remark->setText(m_row.remark);
        m_default->setChecked(m_row.defaultStyle);
    }
    m_styleName->setFocus();
    m_styleName->end(false);
    for (QWidget *w : std::initializer_list<QWidget *>{m_kind, m_styleName, m_customTitle, m_remark, m_fileName})
        w->installEventFilter(this);
    connect(m_save, &QPushButton::clicked, this, &PrintTemplateDialog::saveTemplate);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void PrintTemplateDialog::setStyleName(const QString &name)
{
    m_styleName->setText(name);
    m_styleName->end(false);
}

bool PrintTemplateDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Enter moves on: kind, style name, custom title, description, file name, save.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The default check box follows the file name in the tab chain, so the jump to the
            // save button is made explicitly to pass over it.
            if (watched == m_fileName)
                m_save->setFocus();
            else
                focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PrintTemplateDialog::refuse(const QString &message)
{
    coreui::ShowInfo(message);
    m_styleName->setFocus();
}

void PrintTemplateDialog::saveTemplate()
{
    const QString name = m_styleName->text();
    if (name.isEmpty()) {
        refuse(QStringLiteral("样式名称不能为空！"));
        return;
    }
    QString message;
    if (m_mode == Mode::Edit) {
        message = ChangeTemplate(m_row, name, m_customTitle->text(), m_remark->text(), m_default->isChecked());
    } else {
        // Built apart from m_row, which takes it over only after success, so a refused attempt
        // leaves m_row as it was.
        PrintTemplate added;
        added.styleName = name;
        added.mydefineName = m_customTitle->text();
        added.remark = m_remark->text();
        added.defaultStyle = m_default->isChecked();
        message = AddTemplate(added, m_family, m_kindValue, m_source);
        if (message.isEmpty())
            m_row = added;
    }
    if (!message.isEmpty()) {
        // The duplicate name is recognised by the exact message text. Any other wording is shown
        // without moving the focus to the name.
        if (message == QStringLiteral("样式名称重复！"))
            refuse(message);
        else
            coreui::ShowInfo(message);
        return;
    }
    accept();
}

} // namespace printing
