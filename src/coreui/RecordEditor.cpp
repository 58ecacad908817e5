/*
 * Runs a dialog that adds or changes one record and passes the saved row to a target list. The
 * first show starts startLoad(), whose job reads in a worker before the form is filled on the UI
 * thread; target, mode and initial name therefore have to be set before the dialog is shown. A
 * save checks the input and prepares a job on the UI thread, runs it in a worker, and then lets
 * EditorState decide what happens to the list and whether the dialog closes or starts a new
 * record. m_loaded holds the record last read, which the list receives.
 */
#include "coreui/RecordEditor.h"

#include "coreui/WindowHelpers.h"
#include "core/ClientSession.h"
#include "core/DetailChangeSet.h"
#include "core/HttpClient.h"
#include "core/Rights.h"
#include "core/ServerRequest.h"
#include "core/TextHelpers.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WorkerShape.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

namespace coreui
{

RecordEditor::RecordEditor(QWidget *parent, const QString &addRight, const QString &modifyRight)
    : FirstShowDialog(parent)
{
    SetFixedDialogFrame(this);
    auto *outer = new QHBoxLayout(this);
    m_form = new QWidget(this);
    m_form->setObjectName(QStringLiteral("formArea"));
    outer->addWidget(m_form, 1);
    m_buttons = new QVBoxLayout;
    outer->addLayout(m_buttons);
    m_saveNew = new QPushButton(QStringLiteral("保存新增(&S)"), this);
    m_saveNew->setObjectName(QStringLiteral("saveNewButton"));
    m_saveClose = new QPushButton(QStringLiteral("保存退出(&A)"), this);
    m_saveClose->setObjectName(QStringLiteral("saveCloseButton"));
    m_cancel = new QPushButton(QStringLiteral("取消退出(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    for (QPushButton *b : {m_saveNew, m_saveClose, m_cancel}) {
        // As auto-default buttons they would be pressed by Enter in a line edit; here Enter moves
        // along the chain instead.
        b->setAutoDefault(false);
        b->setMinimumHeight(30);
        m_buttons->addWidget(b);
    }
    m_buttons->addStretch(1);
    // The rights hold in both modes: with the add right alone a record is
    // saved only through "保存新增".
    m_saveNew->setEnabled(core::HasRight(addRight));
    m_saveClose->setEnabled(core::HasRight(modifyRight));
    connect(m_saveNew, &QPushButton::clicked, this, &RecordEditor::saveAndNew);
    connect(m_saveClose, &QPushButton::clicked, this, &RecordEditor::saveAndClose);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

RecordEditor::~RecordEditor() = default;

void RecordEditor::setExisting(bool existing)
{
    // The id stays 0 until startLoad() takes it from the target's current row.
    m_state = core::EditorState(existing, 0);
}

RecordEditor::LoadJob RecordEditor::rowByKey(const QString &view, const QString &key, qint64 id)
{
    // The job runs later in the worker, so it holds copies. For key "id" and id 42 it asks for
    // "id=42", sorted by "id asc".
    return [view, key, id](core::HttpClient &client, core::MemTable &into) {
        core::PostGetPackData(into, client, 0, view, QStringLiteral("*"), key + QStringLiteral(" asc"), 1,
                              key + QLatin1Char('=') + QString::number(id));
    };
}

void RecordEditor::setNameBoxes(QLineEdit *name, QLineEdit *code, bool upperCaseNames)
{
    m_name = name;
    m_code = code;
    m_upperCaseNames = upperCaseNames;
    // The name box is required, the code box may be null. The filter is what notices that either
    // one loses the focus.
    name->installEventFilter(this);
    if (code)
        code->installEventFilter(this);
}

void RecordEditor::setEnterChain(const QList<QWidget *> &chain)
{
    m_chain.clear();
    for (QWidget *w : chain) {
        m_chain << w;
        // A name or code box may be in the chain as well: Qt keeps one entry for the same filter
        // object, so its events still arrive once.
        w->installEventFilter(this);
    }
}

void RecordEditor::firstShown()
{
    startLoad();
}

void RecordEditor::startLoad()
{
    if (m_state.existing()) {
        const qint64 id = m_target ? m_target->currentValue(keyColumn()).toLongLong() : 0;
        m_state = core::EditorState(true, id);
    }
    const qint64 id = m_state.recordId();
    WorkerOptions options;
    options.waitText = core::Session().WaitLoadText;
    // Focus is set here rather than in the load step, because the window is disabled while the
    // worker runs. m_ready is set before the signal, so handlers already find the editor ready.
    options.afterOff = [](QWidget *owner) {
        if (auto *editor = qobject_cast<RecordEditor *>(owner)) {
            editor->focusName();
            editor->m_ready = true;
            Q_EMIT editor->recordShown();
        }
    };
    // prepareLoad() runs on the UI thread; the job it returns runs in the worker and must not
    // touch widgets.
    const LoadJob job = prepareLoad(id);
    QPointer<RecordEditor> self(this);
    RunWindowWorker(this, options, [self, job](WorkerContext &context) {
        core::HttpClient client;
        auto record = std::make_shared<core::MemTable>();
        try {
            job(client, *record);
        } catch (...) {
            // A failed load becomes a closed table instead of an exception leaving the worker, so
            // the UI step below still runs.
            record->close();
        }
        context.ui([self, record]() {
            if (!self)
                return;
            self->m_loaded.takeOver(*record);
            if (self->m_state.existing()) {
                if (self->m_loaded.rowCount() > 0)
                    self->showRecord(self->m_loaded);
            } else {
                // The initial name serves the first blank form only and is cleared after use.
                self->clearForNew(self->m_initialName);
                self->m_initialName.clear();
            }
        });
    });
}

void RecordEditor::saveAndNew()
{
    // The enabled state carries the right checked in the constructor, so a call that does not come
    // from a click is held to it too.
    if (m_saveNew->isEnabled())
        runSave(core::SaveButton::SaveAndNew);
}

void RecordEditor::saveAndClose()
{
    if (m_saveClose->isEnabled())
        runSave(core::SaveButton::SaveAndClose);
}

void RecordEditor::runSave(core::SaveButton button)
{
    const core::SaveMode mode = m_state.modeFor(button);
    if (!checkInput(mode))
        return;
    // Input is gathered here on the UI thread, after the check; the job itself runs in the worker.
    const SaveJob job = prepareSave(mode);
    // What the worker found, handed to the steps after the wait window.
    struct Outcome {
        // Starts out as failed, so a worker that ends without assigning a result is reported as a
        // failure.
        core::SaveResult result = core::SaveResult::failed(QStringLiteral("保存失败！"));
        core::MemTable readBack;
    };
    auto outcome = std::make_shared<Outcome>();
    QPointer<RecordEditor> self(this);
    WorkerOptions options;
    options.waitText = core::Session().WaitSaveText;
    options.afterOff = [self, outcome, mode](QWidget *) {
        if (!self)
            return;
        RecordEditor &e = *self;
        const core::SaveResult &result = outcome->result;
        if (!result.ok()) {
            // After a failure the dialog stays open with its input, and the list is left alone.
            ShowInfo(result.message);
            e.focusName();
            Q_EMIT e.saveFinished(result.kind);
            return;
        }
        // An unchanged record is copied to the list as it was read.
        const bool unchanged = result.kind == core::SaveResult::NothingChanged;
        // With nothing changed, m_loaded still holds the record from the load and must not be
        // replaced by readBack. m_savedCount counts real writes only.
        if (!unchanged) {
            e.m_loaded.takeOver(outcome->readBack);
            ++e.m_savedCount;
        }
        const bool haveRow = e.m_loaded.rowCount() > 0;
        const core::EditorState::After after = e.m_state.afterSave(mode, result, haveRow);
        // The list is served before the steps below, because starting a new record closes
        // m_loaded.
        if (e.m_target) {
            switch (after.list) {
            case core::ListEffect::AppendRow:
                e.m_target->appendRow(e.m_loaded);
                break;
            case core::ListEffect::ChangeCurrentRow:
                e.m_target->changeCurrentRow(e.m_loaded);
                break;
            case core::ListEffect::Reload:
                if (!unchanged)
                    e.m_target->reload();
                break;
            case core::ListEffect::None:
                break;
            }
        }
        if (after.close) {
            // Emitted before accept(), so handlers run while the dialog is still open.
            Q_EMIT e.saveFinished(result.kind);
            e.accept();
            return;
        }
        if (after.startNew) {
            e.m_loaded.close();
            e.clearForNew(QString());
            e.focusName();
        }
        Q_EMIT e.saveFinished(result.kind);
    };
    RunWindowWorker(this, options, [job, outcome](WorkerContext &) {
        core::HttpClient client;
        outcome->result = job(client, outcome->readBack);
    });
}

bool RecordEditor::checkNameAndCode(core::SaveMode mode, QLineEdit *name, const QLabel *nameLabel, QLineEdit *code,
                                    const QLabel *codeLabel)
{
    // The last character of the caption, usually a colon, is dropped: "名称：" gives "名称不能为空，请重新输入！".
    auto refuse = [](QLineEdit *box, const QLabel *label) {
        // The label's caption, perhaps renamed by the label configuration.
        ShowInfo(core::DropLastChar(label->text()) + QStringLiteral("不能为空，请重新输入！"));
        box->setFocus();
        return false;
    };
    if (name->text().trimmed().isEmpty())
        return refuse(name, nameLabel);
    // Only UpdateAndClose insists on a code, so code and codeLabel may be null in the other modes
    // but not in this one.
    if (mode == core::SaveMode::UpdateAndClose && code->text().trimmed().isEmpty())
        return refuse(code, codeLabel);
    return true;
}

void RecordEditor::focusName()
{
    if (!m_name)
        return;
    activateWindow();
    m_name->setFocus();
    m_name->setCursorPosition(m_name->text().size());
}

void RecordEditor::fillCode()
{
    // A code that is already there is never overwritten. m_name is used unchecked, so callers have
    // to make sure it is set, as eventFilter() does.
    if (m_code && m_code->text().isEmpty() && !m_name->text().isEmpty())
        m_code->setText(core::MakeNameCode(m_name->text()));
}

bool RecordEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && m_name) {
        if (watched == m_name) {
            // Upper case comes before fillCode(), so that the code is made from the final name.
            if (m_upperCaseNames && core::Session().lower2upper)
                m_name->setText(m_name->text().toUpper());
            fillCode();
        } else if (watched == m_code) {
            // Leaving the code box empty fills it from the name again.
            fillCode();
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // A widget outside the chain gives -1 and keeps its normal Enter. In a chain of three,
            // Enter on index 1 goes to index 2, and on index 2 to the first enabled button.
            const int at = m_chain.indexOf(qobject_cast<QWidget *>(watched));
            if (at >= 0) {
                QWidget *next = nullptr;
                if (at + 1 < m_chain.size())
                    next = m_chain.at(at + 1);
                else
                    for (QPushButton *b : {m_saveNew, m_saveClose, m_cancel})
                        if (b->isEnabled()) {
                            next = b;
                            break;
                        }
                if (next)
                    next->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The target is set before exec(), which shows the dialog and starts the load. The result of
// exec() is not used: records saved by "保存新增" are returned even if the operator then cancels. The
// target is a local that ends with this function, so the editor must not be used again without a
// new one.
QVariant ExecNewRecord(RecordEditor &editor, const QVariantMap &args)
{
    core::CollectedRecords saved;
    editor.setTarget(&saved);
    editor.setExisting(false);
    editor.setInitialName(args.value(QStringLiteral("initialName")).toString());
    editor.exec();
    return QVariant(saved.records());
}

} // namespace coreui
