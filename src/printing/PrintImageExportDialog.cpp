/*
 * Lets the operator pick a receipt template, an export format and a folder, and leaves the answer
 * in the session. No template is read at construction: the first showing starts a worker that
 * fills the style box, after which the default folder is set and stylesLoaded emitted. The folder
 * edit is read-only, so its text comes from that default or from chooseFolder(). confirmChoice()
 * refuses an empty folder, rejects when there is no style or format, and otherwise records the
 * choice and accepts.
 */
#include "printing/PrintImageExportDialog.h"

#include "core/ClientSession.h"
#include "coreui/FileDialogs.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WorkerShape.h"
#include "printing/PrintImageExportChoice.h"
#include "printing/PrintTemplateStore.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <memory>

namespace printing
{

PrintImageExportDialog::PrintImageExportDialog(QWidget *parent) : coreui::FirstShowDialog(parent)
{
    setObjectName(QStringLiteral("printImageExportDialog"));
    setWindowTitle(QStringLiteral("导出打印图片"));
    // Cleared first, so an answer left by an earlier dialog cannot pass for a new one; leaving by
    // the exit button keeps it 0.
    core::Session().ExportConfirmed = 0;

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("打印样式："), this), 0, 0);
    m_styleBox = new QComboBox(this);
    m_styleBox->setObjectName(QStringLiteral("styleBox"));
    grid->addWidget(m_styleBox, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("导出类型："), this), 1, 0);
    m_formatBox = new QComboBox(this);
    m_formatBox->setObjectName(QStringLiteral("formatBox"));
    // The item order matters: confirmChoice() stores the position, so the second name is recorded
    // as ExportFormatIndex 1.
    m_formatBox->addItems(ExportFormatNames());
    grid->addWidget(m_formatBox, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("导出路径："), this), 2, 0);
    m_folderEdit = new QLineEdit(this);
    m_folderEdit->setObjectName(QStringLiteral("folderEdit"));
    m_folderEdit->setReadOnly(true);
    m_folderEdit->setMinimumWidth(320);
    grid->addWidget(m_folderEdit, 2, 1);
    m_folderButton = new QToolButton(this);
    m_folderButton->setObjectName(QStringLiteral("folderButton"));
    m_folderButton->setText(QStringLiteral("..."));
    grid->addWidget(m_folderButton, 2, 2);
    auto *hint = new QLabel(QStringLiteral("*导出存放打印图片的路径"), this);
    QPalette red = hint->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    hint->setPalette(red);
    grid->addWidget(hint, 3, 1, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_confirmButton = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_confirmButton->setObjectName(QStringLiteral("confirmButton"));
    m_exitButton = new QPushButton(QStringLiteral("退出(&C)"), this);
    m_exitButton->setObjectName(QStringLiteral("exitButton"));
    buttons->addWidget(m_confirmButton);
    buttons->addWidget(m_exitButton);
    grid->addLayout(buttons, 4, 0, 1, 3);

    connect(m_folderButton, &QToolButton::clicked, this, &PrintImageExportDialog::chooseFolder);
    connect(m_confirmButton, &QPushButton::clicked, this, &PrintImageExportDialog::confirmChoice);
    connect(m_exitButton, &QPushButton::clicked, this, &QDialog::reject);
    // eventFilter() tells the two boxes apart and takes another watched widget for the folder
    // edit, so a widget added here needs its own branch there.
    for (QWidget *w : {static_cast<QWidget *>(m_styleBox), static_cast<QWidget *>(m_formatBox),
                       static_cast<QWidget *>(m_folderEdit)})
        w->installEventFilter(this);
}

void PrintImageExportDialog::firstShown()
{
    loadStyles();
}

void PrintImageExportDialog::loadStyles()
{
    // Guards the callback that runs after the read: the pointer turns null once the dialog is
    // destroyed.
    QPointer<PrintImageExportDialog> self = this;
    auto styles = std::make_shared<QList<PrintTemplate>>();
    coreui::WorkerOptions options;
    options.waitText = QStringLiteral("正在加载数据，请稍候......");
    options.afterOff = [self](QWidget *) {
        if (!self)
            return;
        self->m_folderEdit->setText(DefaultExportFolder(core::Session().AppDir));
        self->m_folderEdit->setCursorPosition(int(self->m_folderEdit->text().size()));
        Q_EMIT self->stylesLoaded();
    };
    // The result of the read is not tested: after a failure the list is empty, the style box too,
    // and confirmChoice() ends in reject().
    coreui::RunWindowWorker(this, options, [self, styles](coreui::WorkerContext &context) {
        // Receipt templates of both kinds, defaults first.
        PrintTemplateStore::receiptTemplates(-1, styles.get());
        // Widgets belong to the UI thread, so the filling is handed back to it. Each item carries
        // its RecID as data, and as defaults sort first, index 0 preselects a default if there is
        // one.
        context.ui([&]() {
            self->m_styleBox->clear();
            for (const PrintTemplate &t : *styles)
                self->m_styleBox->addItem(t.styleName, t.recId);
            if (self->m_styleBox->count() > 0)
                self->m_styleBox->setCurrentIndex(0);
            self->m_formatBox->setCurrentIndex(0);
        });
    });
}

void PrintImageExportDialog::chooseFolder()
{
    const QString folder = coreui::AskFolder(this, QStringLiteral("请选择导出路径："));
    // The picked folder is judged before it is shown; on a problem the previous path stays in the
    // edit.
    const QString problem = ExportFolderProblem(folder);
    if (!problem.isEmpty()) {
        coreui::ShowInfo(problem);
        return;
    }
    m_folderEdit->setText(WithTrailingSeparator(folder));
    m_folderEdit->setFocus();
    m_folderEdit->setCursorPosition(int(m_folderEdit->text().size()));
}

void PrintImageExportDialog::confirmChoice()
{
    if (m_folderEdit->text().isEmpty()) {
        coreui::ShowInfo(QStringLiteral("导出路径不能为空，请重新选择！"));
        m_folderEdit->setFocus();
        return;
    }
    // With no template there is nothing to export with: closed unconfirmed.
    if (m_styleBox->count() > 0 && m_formatBox->count() > 0) {
        core::ClientSession &s = core::Session();
        // The choice is written before ExportConfirmed becomes 1, and both precede accept(), so
        // whoever waited on the dialog finds a finished record.
        s.ExportStyleRecId = m_styleBox->currentData().toInt();
        s.ExportFormatIndex = m_formatBox->currentIndex();
        s.ExportFolder = m_folderEdit->text();
        s.ExportConfirmed = 1;
        accept();
        return;
    }
    reject();
}

bool PrintImageExportDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter walks from style to format, folder and confirm. Returning true consumes the key;
        // passed on, it could press the dialog's default button and confirm too early.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            if (watched == m_styleBox)
                m_formatBox->setFocus();
            else if (watched == m_formatBox)
                m_folderEdit->setFocus();
            else
                m_confirmButton->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace printing
