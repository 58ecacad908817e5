#include "attachments/AttachmentEditor.h"

#include "attachments/CameraWindow.h"
#include "attachments/UploadRowModel.h"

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
    : QDialog(parent), m_owner(owner), m_mode(mode), m_loadCondition(loadCondition),
      m_model(new UploadRowModel(this))
{
    setObjectName(QStringLiteral("AttachmentEditor"));
    setWindowTitle(QStringLiteral("编辑图文"));
    m_model->setStatusIcons({style()->standardIcon(QStyle::SP_ArrowUp), style()->standardIcon(QStyle::SP_DialogApplyButton),
                             style()->standardIcon(QStyle::SP_DialogCancelButton)});

    auto *notePanel = new QWidget(this);
    notePanel->setAutoFillBackground(true);
    QPalette pal = notePanel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    notePanel->setPalette(pal);
    m_note = new QLabel(notePanel);
    m_note->setObjectName(QStringLiteral("noteLabel"));
    QFont bold = m_note->font();
    bold.setBold(true);
    m_note->setFont(bold);
    m_progress = new QProgressBar(notePanel);
    m_progress->setObjectName(QStringLiteral("uploadProgress"));
    m_progress->setVisible(false);
    auto *noteLayout = new QHBoxLayout(notePanel);
    noteLayout->addWidget(m_note, 1);
    noteLayout->addWidget(m_progress);

    const auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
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

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("attachmentGrid"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->setFixedWidth(35);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setWordWrap(true);
    const int widths[] = {50, 60, 220, 220, 70, 70, 220, 60};
    for (int c = 0; c < UploadRowModel::ColumnCount; ++c)
        m_grid->setColumnWidth(c, widths[c]);

    QPushButton *save = button("saveButton", QStringLiteral("保存(&O)"));
    QPushButton *close = button("closeButton", QStringLiteral("退出(&C)"));
    connect(save, &QPushButton::clicked, this, &AttachmentEditor::saveRows);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(save);
    bottom->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(notePanel);
    layout->addLayout(buttonRow);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);

    if (m_mode == EditMode)
        for (QPushButton *b : m_rowButtons)
            b->setVisible(false);
    coreui::SizeFormToWorkArea(this);
    coreui::EnsureMinFormSize(this);
}

void AttachmentEditor::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_loaded)
        return;
    m_loaded = true;
    m_note->setText(core::TransText(QStringLiteral("    说明：可批量新增或修改") + QStringLiteral("产品") +
                                    QStringLiteral("图文！")));
    // A new set of rows needs no read; existing ones are read by their condition.
    if (m_mode == EditMode)
        loadRows();
}

void AttachmentEditor::loadRows()
{
    m_busy = true;
    const QString condition = m_loadCondition;
    QPointer<AttachmentEditor> self = this;
    coreui::StartWorker(this, [self, condition](const coreui::OwnerRef &ref) {
        coreui::RunOnUiThread(ref, [&] { coreui::WaitWindow::on(self, core::Session().WaitLoadText); });
        QList<AttachmentRow> rows;
        {
            core::HttpClient client;
            core::MemTable table;
            core::PostGetPackData(table, client, 0, QStringLiteral("aa_picfile a"), QStringLiteral("*"),
                                  QStringLiteral("picfileid asc"), 1, condition);
            rows = AttachmentRowsOf(table);
        }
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
    const QModelIndex current = m_grid->currentIndex();
    return current.isValid() ? current.row() : (m_model->rowCount() > 0 ? 0 : -1);
}

void AttachmentEditor::appendFileRow(const QString &path, bool fromCamera)
{
    std::optional<AttachmentRow> row = NewFileRow(path, m_owner.kind, fromCamera);
    if (!row)
        return;
    if (fromCamera) {
        row->refermasterid = m_owner.masterId;
        row->referdetailid = m_owner.detailId;
    }
    m_model->appendRow(*row);
}

void AttachmentEditor::pickFiles()
{
    if (m_mode != AddMode || m_busy)
        return;
    const QStringList files = coreui::AskOpenFileNames(this);
    if (files.isEmpty())
        return;
    m_progress->setRange(0, int(files.size()));
    m_progress->setValue(0);
    m_progress->setVisible(true);
    for (const QString &file : files) {
        appendFileRow(file, false);
        m_progress->setValue(m_progress->value() + 1);
    }
    m_progress->setVisible(false);
}

void AttachmentEditor::captureFromCamera()
{
    if (m_mode != AddMode || m_busy)
        return;
    for (const QString &file : CaptureCameraPictures(this))
        if (QFileInfo::exists(file))
            appendFileRow(file, true);
}

void AttachmentEditor::copyCurrentRow()
{
    const int row = currentRow();
    if (m_mode != AddMode || m_busy || row < 0)
        return;
    const AttachmentRow &source = m_model->row(row);
    if (source.filepath.isEmpty() || !QFileInfo::exists(source.filepath))
        return;
    m_model->appendRow(CopiedRow(source));
}

void AttachmentEditor::deleteCurrentRow()
{
    const int row = currentRow();
    if (m_mode != AddMode || m_busy || row < 0 || m_model->row(row).upstatus == 1)
        return;
    if (coreui::ShowQuestion(QStringLiteral("是否确定删除数据？")))
        m_model->removeRowAt(row);
}

void AttachmentEditor::clearRows()
{
    if (m_mode != AddMode || m_busy || m_model->rowCount() == 0)
        return;
    if (coreui::ShowQuestion(QStringLiteral("是否确定清空数据？")))
        m_model->removeNotUploaded();
}

void AttachmentEditor::saveRows()
{
    if (m_busy)
        return;
    if (m_model->rowCount() == 0) {
        coreui::ShowInfo(core::TransText(QStringLiteral("请选择图文！")));
        return;
    }
    m_busy = true;
    m_model->setEditable(false);
    const QList<AttachmentRow> rows = m_model->rows();
    const AttachmentOwner owner = m_owner;
    const int mode = m_mode;
    m_progress->setRange(0, int(rows.size()));
    m_progress->setValue(0);
    m_progress->setVisible(true);
    QPointer<AttachmentEditor> self = this;
    coreui::StartWorker(this, [self, rows, owner, mode](const coreui::OwnerRef &ref) {
        coreui::RunOnUiThread(ref, [&] { coreui::WaitWindow::on(self, core::Session().WaitSaveText); });
        core::HttpClient client;
        UploadLoopCallbacks callbacks;
        callbacks.rowDone = [&](int index, SendOutcome outcome) {
            coreui::RunOnUiThread(ref, [&] {
                self->m_model->setUploadStatus(index, StatusAfter(self->m_model->row(index).upstatus, outcome));
                if (outcome == SendOutcome::Accepted)
                    self->m_saved = true;
            });
        };
        callbacks.stepped = [&](int done) { coreui::RunOnUiThread(ref, [&] { self->m_progress->setValue(done); }); };
        const int unreadable = RunUploadLoop(
            rows, [&](const AttachmentRow &row) { return SendEditorRow(client, row, mode, owner); }, callbacks);
        coreui::RunOnUiThread(ref, [&] {
            self->m_progress->setVisible(false);
            self->m_model->setEditable(true);
            self->m_busy = false;
            coreui::WaitWindow::off(self);
            // The save stops at a file that cannot be read: the operator is told which.
            if (unreadable >= 0)
                coreui::ShowInfo(QStringLiteral("文件读取失败：") + rows.at(unreadable).filepath);
        });
    });
}

} // namespace attachments
