/*
 * Prepares a batch of attachment rows for one owner and sends them to the server. Rows enter the
 * upload model from disk, from the camera, as a copy of another row or, in edit mode, from a
 * server read; saveRows then hands the model to the upload worker. Reading and sending run on
 * worker threads, and m_busy, set before a worker starts and cleared by its closing step, keeps
 * the slots from changing the rows meanwhile.
 */
#include "attachments/AttachmentEditor.h"

#include "attachments/CameraWindow.h"
#include "attachments/UploadRowModel.h"
#include "attachments/UploadWidgets.h"

#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"
#include "core/TransText.h"
#include "coreui/FileDialogs.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WaitPopup.h"
#include "coreui/WindowHelpers.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

namespace attachments {

AttachmentEditor::AttachmentEditor(const AttachmentOwner &owner, Mode mode, const QString &loadCondition,
                                   QWidget *parent)
    : coreui::FirstShowDialog(parent), m_owner(owner), m_mode(mode), m_loadCondition(loadCondition),
      m_model(new UploadRowModel(this))
{
    setObjectName(QStringLiteral("AttachmentEditor"));
    setWindowTitle(QStringLiteral("编辑图文"));
    SetUploadStatusIcons(m_model, this);

    m_note = new QLabel;
    m_note->setObjectName(QStringLiteral("noteLabel"));
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("uploadProgress"));
    m_progress->setVisible(false);
    QWidget *notePanel = MakeUploadNotePanel(this, m_note, {m_progress});

    const auto button = [this](const char *name, const QString &text) {
        return coreui::CommandButton(text, name, this);
    };
    QPushButton *add = button("pickFilesButton", QStringLiteral("选择图文"));
    QPushButton *camera = button("cameraButton", QStringLiteral("图像采集"));
    QPushButton *copy = button("copyButton", QStringLiteral("复制图文"));
    QPushButton *remove = button("deleteButton", QStringLiteral("删除"));
    QPushButton *clear = button("clearButton", QStringLiteral("清空"));
    m_rowButtons = {add, camera, copy, remove, clear};
    connect(add, &QPushButton::clicked, this, &AttachmentEditor::pickFiles);
    connect(camera, &QPushButton::clicked, this, &AttachmentEditor::captureFromCamera);
    connect(copy, &QPushButton::clicked, this, &AttachmentEditor::copyCurrentRow);
    connect(remove, &QPushButton::clicked, this, &AttachmentEditor::deleteCurrentRow);
    connect(clear, &QPushButton::clicked, this, &AttachmentEditor::clearRows);
    auto *buttonRow = new QHBoxLayout;
    for (QPushButton *b : m_rowButtons)
        buttonRow->addWidget(b);
    buttonRow->addStretch(1);

    m_grid = MakeUploadGrid(this, m_model, QStringLiteral("attachmentGrid"));

    LayOutUploadWindow(this, notePanel, buttonRow, m_grid, [this] { saveRows(); });

    // Edit mode keeps the number of rows fixed, so everything that adds or removes rows is hidden.
    // The slots are public and test the mode again themselves.
    if (m_mode == EditMode)
        for (QPushButton *b : m_rowButtons)
            b->setVisible(false);
    coreui::SizeFormToWorkArea(this);
    coreui::EnsureMinFormSize(this);
}

void AttachmentEditor::firstShown()
{
    m_note->setText(core::TransText(QStringLiteral("    说明：可批量新增或修改") + QStringLiteral("产品") +
                                    QStringLiteral("图文！")));
    // A new set of rows needs no read; existing ones are read by their condition.
    if (m_mode == EditMode)
        loadRows();
}

void AttachmentEditor::loadRows()
{
    // Set before the worker starts, so no click can slip in between the start of the read and its
    // first step.
    m_busy = true;
    // The worker gets its own copy and so never reads a member of the window from its thread.
    const QString condition = m_loadCondition;
    QPointer<AttachmentEditor> self = this;
    coreui::StartWorker(this, [self, condition](const coreui::OwnerRef &ref) {
        coreui::RunOnUiThread(ref, [&] { coreui::WaitWindow::on(self, core::Session().WaitLoadText); });
        QList<AttachmentRow> rows;
        {
            // This scope ends the connection and frees the table before the rows go to the window;
            // only the converted list is needed from here on.
            core::HttpClient client;
            core::MemTable table;
            core::PostGetPackData(table, client, 0, QStringLiteral("aa_picfile a"), QStringLiteral("*"),
                                  QStringLiteral("picfileid asc"), 1, condition);
            rows = AttachmentRowsOf(table);
        }
        // The lambda borrows rows by reference, so this relies on RunOnUiThread not returning
        // before the lambda has run.
        coreui::RunOnUiThread(ref, [&] {
            self->m_model->setRows(rows);
            self->m_busy = false;
            coreui::WaitWindow::off(self);
            if (!rows.isEmpty())
                self->m_grid->selectRow(0);
        });
    });
}

int AttachmentEditor::currentRow() const
{
    return CurrentUploadRow(m_grid);
}

void AttachmentEditor::appendFileRow(const QString &path, bool fromCamera)
{
    // A file that yields no row is skipped without a message, so one such picture does not stop
    // the others of the same capture.
    std::optional<AttachmentRow> row = NewFileRow(path, m_owner.kind, fromCamera);
    if (!row)
        return;
    // A camera row carries its owner's ids from the start. For every row the owner is also passed
    // along when it is sent.
    if (fromCamera) {
        row->refermasterid = m_owner.masterId;
        row->referdetailid = m_owner.detailId;
    }
    m_model->appendRow(*row);
}

void AttachmentEditor::done(int result)
{
    // While a worker runs the rows may still be in use, so closing then leaves the camera pictures
    // on disk. QDialog's accept and reject both end up here, so the cleanup does not depend on how
    // the window is closed.
    if (!m_busy)
        RemoveSentCameraPictures(m_model->rows());
    QDialog::done(result);
}

void AttachmentEditor::pickFiles()
{
    if (m_mode != AddMode || m_busy)
        return;
    const QStringList files = coreui::AskOpenFileNames(this);
    if (!files.isEmpty())
        AppendPickedFiles(m_model, files, m_owner.kind, m_progress);
}

void AttachmentEditor::captureFromCamera()
{
    if (m_mode != AddMode || m_busy)
        return;
    // The capture may name a picture that is no longer on disk; such names are dropped before a
    // row is made.
    for (const QString &file : CaptureCameraPictures(this))
        if (QFileInfo::exists(file))
            appendFileRow(file, true);
}

void AttachmentEditor::copyCurrentRow()
{
    const int row = currentRow();
    if (m_mode != AddMode || m_busy || row < 0)
        return;
    // A reference into the model: CopiedRow finishes reading it before appendRow changes the list,
    // and it must not be used after that.
    const AttachmentRow &source = m_model->row(row);
    // A copy is made only from a local file that still exists, since the new row has to upload
    // that file again.
    if (source.filepath.isEmpty() || !QFileInfo::exists(source.filepath))
        return;
    m_model->appendRow(CopiedRow(source));
}

void AttachmentEditor::deleteCurrentRow()
{
    if (m_mode == AddMode && !m_busy)
        AskRemoveUploadRow(m_model, currentRow());
}

void AttachmentEditor::clearRows()
{
    if (m_mode == AddMode && !m_busy)
        AskClearUploadRows(m_model);
}

void AttachmentEditor::saveRows()
{
    if (m_busy || !HasRowsToSend(m_model))
        return;
    m_busy = true;
    // Owner and mode are copied into the sending lambda, which therefore needs nothing from the
    // window while requests run.
    const AttachmentOwner owner = m_owner;
    const int mode = m_mode;
    // The two closing callbacks reach the window through this pointer. m_saved is never set back
    // to false, so the opener still reloads if a later save in the same window brings nothing new.
    QPointer<AttachmentEditor> self = this;
    StartUploadWorker(
        this, m_grid, m_model, m_progress,
        [owner, mode](core::HttpClient &client, const AttachmentRow &row) {
            return SendEditorRow(client, row, mode, owner);
        },
        [self] { self->m_saved = true; },
        [self] { self->m_busy = false; });
}

} // namespace attachments
