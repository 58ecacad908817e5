/*
 * Runs a list window whose table, rights and wording come from OfficeListSettings. reload reads
 * the rows into m_table, which the grid shows and the commands work on. Each command checks its
 * right first; modifying and deleting then apply the author rule by comparing a row's "opid" with
 * the session's. Code that uses the current row first calls TakeGridCurrentRow, because the
 * helpers read the current row of m_table. A derived class supplies openEditor and, where needed,
 * condition.
 */
#include "office/OfficeListDialog.h"

#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/RecordSave.h"
#include "core/Rights.h"
#include "core/ServerRequest.h"
#include "core/TransText.h"
#include "coreui/BatchOperation.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/GridExport.h"
#include "coreui/GridHelpers.h"
#include "coreui/ListDialogParts.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WindowHelpers.h"
#include "coreui/WorkerShape.h"

#include <QAction>
#include <QBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>

#include <memory>

namespace office
{

// Both strings must end in a zero, as u"" literals do, because fromUtf16 is given no length.
coreui::GridColumn OfficeColumn(const char16_t *field, const char16_t *caption, int width, bool check)
{
    return coreui::FixedColumn(QString::fromUtf16(field), QString::fromUtf16(caption), width,
                               check ? coreui::EditorKind::CheckBox : coreui::EditorKind::Text);
}

OfficeListDialog::OfficeListDialog(const OfficeListSettings &settings, QWidget *parent)
    : coreui::FirstShowDialog(parent), m_settings(settings)
{
    setWindowTitle(settings.caption);
    auto *outer = new QVBoxLayout(this);
    const coreui::ListCommandRow row = coreui::AddListCommandRow(this, outer, true);
    m_add = row.add;
    m_modify = row.modify;
    m_delete = row.remove;

    auto *splitter = new QSplitter(Qt::Vertical, this);
    m_grid = new coreui::ConfiguredGrid(splitter);
    m_grid->setObjectName(QStringLiteral("listGrid"));
    m_grid->setColumns(settings.columns);
    coreui::SetUpListGrid(m_grid, &m_table);
    splitter->addWidget(m_grid);
    if (settings.contentPane) {
        auto *pages = new QTabWidget(splitter);
        m_content = new QTextEdit(pages);
        m_content->setObjectName(QStringLiteral("contentView"));
        m_content->setReadOnly(true);
        pages->addTab(m_content, settings.contentCaption);
        splitter->addWidget(pages);
        // Connected after the grid is set up: Qt gives a view a new selection model whenever a
        // model is set on it, and a connection to the earlier one would no longer follow the grid.
        connect(m_grid->view()->selectionModel(), &QItemSelectionModel::currentChanged, this,
                &OfficeListDialog::showContent);
    }
    outer->addWidget(splitter, 1);

    coreui::ConnectListCommands(this, row, m_grid,
                                {.add = [this] { addRecord(); },
                                 .modify = [this] { modifyRecord(); },
                                 .remove = [this] { deleteRecords(); },
                                 .reload = [this] { reload(); },
                                 .exportRows = [this] { exportRows(); },
                                 .menuSeparator = true});
    resize(820, 520);
}

// The grid is a child widget, deleted by the QWidget destructor after the member m_table is gone.
// It has to let go of the table here, while both still exist.
OfficeListDialog::~OfficeListDialog()
{
    m_grid->setTable(nullptr);
}

void OfficeListDialog::firstShown()
{
    reload();
}

void OfficeListDialog::reload()
{
    // The content page is refreshed before loaded() goes out, so a listener finds grid and page in
    // step.
    coreui::ReadGridRows(this, m_grid, m_table, m_settings.view, m_settings.sort, condition(), [this] {
        showContent();
        Q_EMIT loaded();
    });
}

void OfficeListDialog::showContent()
{
    if (!m_content)
        return;
    coreui::TakeGridCurrentRow(m_grid, m_table);
    m_content->setPlainText(core::CurrentText(m_table, QStringLiteral("content")));
}

bool OfficeListDialog::allowed(const QString &right, const QString &action)
{
    return coreui::HasRightOrTell(right, m_settings.moduleCaption, action);
}

// Looks at the current row of m_table, so the caller must have taken it over from the grid first,
// as modifyRecord does.
bool OfficeListDialog::currentRowIsOwn()
{
    return core::CurrentInteger(m_table, QStringLiteral("opid")) == core::Session().opid;
}

// The signal has to come before exec, which returns only when the editor is closed.
void OfficeListDialog::runEditor(QDialog *editor)
{
    Q_EMIT editorOpening(editor);
    editor->exec();
}

void OfficeListDialog::addRecord()
{
    if (allowed(m_settings.addRight, QStringLiteral("新增")))
        openEditor(false);
}

// A missing right is told to the operator, while an empty table or no current row ends the command
// silently. The author rule comes last because it needs the current row.
void OfficeListDialog::modifyRecord()
{
    if (!allowed(m_settings.modifyRight, QStringLiteral("修改")) || m_table.isEmpty())
        return;
    if (coreui::TakeGridCurrentRow(m_grid, m_table) < 0)
        return;
    if (!m_settings.notOwnModify.isEmpty() && !currentRowIsOwn()) {
        coreui::ShowInfo(core::TransText(m_settings.notOwnModify));
        return;
    }
    openEditor(true);
}

void OfficeListDialog::deleteRecords()
{
    if (!allowed(m_settings.deleteRight, QStringLiteral("删除")) || m_table.isEmpty() ||
        !coreui::RequireCheckedRows(m_grid))
        return;
    if (!coreui::ShowDiscardQuestion(coreui::DeleteRowsQuestion(m_grid->selectedRows().size())))
        return;
    const QString key = m_settings.key;
    const QString table = m_settings.table;
    // Another author's rows are not sent: their refusal is known here.
    QSet<qint64> others;
    // Collected before the batch starts, because the request below gets just a client and a row
    // with its key. With operator 7 and rows of opid 7, 9 and 7, only the second row's key goes
    // in. If the table has no "opid" field, every row counts as another author's and none is sent.
    if (!m_settings.notOwnDelete.isEmpty()) {
        const int keyCol = m_table.fieldIndex(key);
        const int opCol = m_table.fieldIndex(u"opid");
        for (int r = 0; r < m_table.rowCount(); ++r)
            if (opCol < 0 || m_table.integer(r, opCol) != core::Session().opid)
                others.insert(m_table.integer(r, keyCol));
    }
    const QString notOwn = core::TransText(m_settings.notOwnDelete);
    coreui::BatchJob job = coreui::DeleteCheckedRowsJob(m_grid, m_table, table, key);
    // Wraps the request made by DeleteCheckedRowsJob. The init-capture copies the earlier function
    // into send before the assignment replaces it; calling job.request from inside would lead back
    // to this lambda.
    job.request = [others, notOwn, send = job.request](core::HttpClient &client, const coreui::BatchRow &row) {
        if (others.contains(row.key))
            return notOwn;
        return core::TransText(send(client, row));
    };
    // The batch may finish after the dialog is gone, so the callback holds a QPointer, which turns
    // null then, and emits nothing in that case.
    QPointer<OfficeListDialog> self(this);
    job.finished = [self](const QString &failures) {
        if (self)
            Q_EMIT self->batchFinished(failures);
    };
    coreui::RunBatch(this, m_grid, std::move(job));
}

void OfficeListDialog::exportRows()
{
    if (allowed(m_settings.exportRight, QStringLiteral("导出")))
        coreui::ExportGrid(this, m_grid);
}

} // namespace office
