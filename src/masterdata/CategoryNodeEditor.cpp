/*
 * Edits the name and code of one category node and sends them to the server. The save buttons lead
 * into startSave, which checks the boxes, builds an insert or update body and posts it in a
 * worker; the afterOff callback reads the resulting message and hands over to finishSave. The old
 * name and code form the baseline for detecting changes, and a successful post moves it. Closing
 * runs through closeEvent, which looks at m_mayClose and m_cancelled before it asks anything. In
 * Modify mode setNode has to be called before the dialog is used, as it supplies the node id and
 * the baseline.
 */
#include "masterdata/CategoryNodeEditor.h"

#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/Rights.h"
#include "core/TransText.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WorkerShape.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace masterdata
{

CategoryNodeEditor::CategoryNodeEditor(const CategoryTable &tree, Mode mode, qint64 parentId, QWidget *parent)
    : QDialog(parent), m_tree(tree), m_mode(mode), m_parentId(parentId)
{
    setObjectName(QStringLiteral("categoryNodeEditor"));
    setWindowTitle(QStringLiteral("分类资料"));
    auto *layout = new QHBoxLayout(this);
    auto *form = new QGridLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("nameEdit"));
    m_name->setMaxLength(50);
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("codeEdit"));
    m_code->setMaxLength(50);
    form->addWidget(new QLabel(QStringLiteral("名称："), this), 0, 0, Qt::AlignRight);
    form->addWidget(m_name, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("编号："), this), 1, 0, Qt::AlignRight);
    form->addWidget(m_code, 1, 1);
    layout->addLayout(form, 1);
    auto *buttons = new QVBoxLayout;
    m_saveNew = new QPushButton(QStringLiteral("保存新增(&S)"), this);
    m_saveNew->setObjectName(QStringLiteral("saveNewButton"));
    m_saveClose = new QPushButton(QStringLiteral("保存退出(&A)"), this);
    m_saveClose->setObjectName(QStringLiteral("saveCloseButton"));
    m_cancel = new QPushButton(QStringLiteral("取消退出(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    for (QPushButton *b : {m_saveNew, m_saveClose, m_cancel}) {
        // Push buttons in a QDialog are auto-default, so Enter could press one of them. With that
        // off, Enter in the boxes is left to eventFilter, which moves the focus.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(m_saveNew, &QPushButton::clicked, this, &CategoryNodeEditor::saveAndNew);
    connect(m_saveClose, &QPushButton::clicked, this, &CategoryNodeEditor::saveAndClose);
    // The flag is set before close(), so closeEvent lets the dialog go without the question and
    // typed text is dropped.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_cancelled = true;
        close();
    });
    m_name->installEventFilter(this);
    m_code->installEventFilter(this);
    // Rights by the table, in every mode.
    m_saveNew->setEnabled(core::HasRight(m_tree.addRight));
    m_saveClose->setEnabled(core::HasRight(m_tree.modifyRight));
    resize(380, 130);
}

// The texts also become the baseline that unsavedChanges and the Modify save compare with.
void CategoryNodeEditor::setNode(qint64 nodeId, const QString &name, const QString &code)
{
    m_nodeId = nodeId;
    m_name->setText(name);
    m_code->setText(code);
    m_oldName = name;
    m_oldCode = code;
}

void CategoryNodeEditor::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_name->setFocus();
    // Moves the cursor behind the name without marking it, so typing appends instead of replacing
    // the text.
    m_name->end(false);
}

// Enter walks from the name to the code and on to a button. Returning true consumes the key, so
// neither the box nor the dialog handles it as well.
bool CategoryNodeEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_name) {
                m_code->setFocus();
                return true;
            }
            if (watched == m_code) {
                // A disabled button cannot take the focus, so the first enabled one gets it:
                // without the add right that skips m_saveNew. The constructor leaves m_cancel
                // enabled, which gives the loop a last stop.
                for (QPushButton *b : {m_saveNew, m_saveClose, m_cancel})
                    if (b->isEnabled()) {
                        b->setFocus();
                        break;
                    }
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

QPushButton *CategoryNodeEditor::modeSaveButton() const
{
    // Adding a sibling asks about "保存新增"; adding a child and modifying about "保存退出".
    return m_mode == Mode::AddSibling ? m_saveNew : m_saveClose;
}

// For a new node the baseline starts empty, so a single typed character counts as a change. After
// an insert with code "A1" the baseline is an empty name and "A1", so the code left in the box
// does not count by itself.
bool CategoryNodeEditor::unsavedChanges() const
{
    return m_name->text() != m_oldName || m_code->text() != m_oldCode;
}

void CategoryNodeEditor::startSave(bool closeAfter)
{
    const QString name = m_name->text();
    const QString code = m_code->text();
    if (name.isEmpty()) {
        coreui::ShowInfo(core::TransText(QStringLiteral("名称不能为空！")));
        m_name->setFocus();
        Q_EMIT saveFinished(false);
        return;
    }
    core::JsonBody body;
    if (m_mode == Mode::Modify) {
        // Unchanged texts count as success without a request. m_saved is not set here, so the
        // caller has no reason to read the tree again.
        if (name == m_oldName && code == m_oldCode) {
            finishSave(true, closeAfter); // nothing to save
            return;
        }
        // A node keeps a code: an emptied code box is refused here, and by the server.
        if (code.trimmed().isEmpty()) {
            coreui::ShowInfo(QStringLiteral("编号不能为空，请重新输入！"));
            m_code->setFocus();
            Q_EMIT saveFinished(false);
            return;
        }
        body = TreeUpdateBody(m_tree, m_nodeId, m_parentId, name, code, m_oldName, m_oldCode);
    } else {
        body = TreeInsertBody(m_tree, m_parentId, name, code);
    }
    // The worker's callback may run after the dialog is gone, hence the guarded pointer.
    QPointer<CategoryNodeEditor> self(this);
    // Shared by the worker, which writes it, and afterOff, which reads it. It starts with the
    // failure text, so a worker that ends without an answer is not taken for a success; empty
    // means saved.
    auto message = std::make_shared<QString>(QStringLiteral("保存失败！"));
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitSaveText;
    options.afterOff = [self, message, name, code, closeAfter](QWidget *) {
        if (!self)
            return;
        if (!message->isEmpty()) {
            coreui::ShowInfo(*message);
            self->m_name->setFocus();
            self->finishSave(false, false);
            return;
        }
        // m_saved and the baseline are updated before finishSave, so handlers of saveFinished and
        // a following close see the saved state. The baseline takes the captured texts, which are
        // the ones that were posted.
        self->m_saved = true;
        if (self->m_mode == Mode::Modify) {
            self->m_oldName = name;
            self->m_oldCode = code;
        } else {
            // Ready for the next node under the same parent; the code box keeps its text.
            self->m_name->clear();
            self->m_oldName.clear();
            self->m_oldCode = code;
            self->m_name->setFocus();
        }
        self->finishSave(true, closeAfter);
    };
    // The worker holds copies of the body and the shared message and touches no widget of the
    // dialog.
    coreui::RunWindowWorker(this, options, [body, message](coreui::WorkerContext &) {
        core::HttpClient client;
        *message = PostTree(client, body, QStringLiteral("保存失败！"));
    });
}

// saveFinished is emitted while the dialog is still open. m_mayClose is set before accept(), so a
// close event from then on passes without the question.
void CategoryNodeEditor::finishSave(bool ok, bool closeAfter)
{
    Q_EMIT saveFinished(ok);
    if (ok && closeAfter) {
        m_mayClose = true;
        accept();
    }
}

void CategoryNodeEditor::reject()
{
    // Esc and the close box go through the question of closeEvent.
    close();
}

void CategoryNodeEditor::closeEvent(QCloseEvent *event)
{
    // No question is asked when the mode's save button is disabled, because a save could not be
    // offered. The result is Rejected even after earlier saves with m_saveNew, so callers have to
    // read saved() and not the result of exec().
    if (m_mayClose || m_cancelled || !unsavedChanges() || !modeSaveButton()->isEnabled()) {
        event->accept();
        // done() and not reject(): the override of reject() calls close() and would lead back
        // here.
        done(QDialog::Rejected);
        return;
    }
    const auto answer = coreui::ShowMessage(this, QMessageBox::Question, QStringLiteral("询问"),
                                            QStringLiteral("当前数据已更改，是否保存？"),
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The event is ignored for every answer. No leaves through done(), Cancel stays, and Yes
    // closes only later, when the worker's success reaches finishSave; a refused or failed save
    // keeps the dialog open.
    event->ignore();
    if (answer == QMessageBox::No) {
        m_cancelled = true;
        done(QDialog::Rejected);
    } else if (answer == QMessageBox::Yes) {
        startSave(true);
    }
}

} // namespace masterdata
