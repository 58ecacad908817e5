/*
 * Builds the shared parts of an upload window and runs the upload behind it. Picked files become
 * model rows, the row commands remove those not yet uploaded, and StartUploadWorker copies the
 * rows and walks the copy in a worker. The worker changes the model, the bar and the wait window
 * through RunOnUiThread. In-place editing is locked from just before the copy is taken until the
 * walk has ended.
 */
#include "attachments/UploadWidgets.h"

#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/TransText.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WaitPopup.h"
#include "coreui/WindowHelpers.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace attachments {

QWidget *MakeUploadNotePanel(QWidget *parent, QLabel *note, const QList<QWidget *> &right)
{
    auto *panel = new QWidget(parent);
    // A plain child widget does not fill its own background; without this the white set below
    // would not show.
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);
    note->setParent(panel);
    QFont bold = note->font();
    bold.setBold(true);
    note->setFont(bold);
    note->setWordWrap(true);
    auto *layout = new QHBoxLayout(panel);
    layout->addWidget(note, 1);
    for (QWidget *w : right) {
        w->setParent(panel);
        layout->addWidget(w);
    }
    return panel;
}

QTableView *MakeUploadGrid(QWidget *parent, UploadRowModel *model, const QString &objectName)
{
    auto *grid = new QTableView(parent);
    grid->setObjectName(objectName);
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->setFixedWidth(35);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setWordWrap(true);
    // One width for each column in the order of the Column enum. The loop runs to ColumnCount, so
    // a new column needs a width here or the read goes past the array.
    const int widths[] = {50, 60, 220, 220, 70, 70, 220, 60};
    for (int c = 0; c < UploadRowModel::ColumnCount; ++c)
        grid->setColumnWidth(c, widths[c]);
    return grid;
}

void SetUploadStatusIcons(UploadRowModel *model, const QWidget *window)
{
    const QStyle *style = window->style();
    // The position in this list is the state number that UploadRowModel::data() looks up: arrow 0,
    // apply 1, cancel 2. Reordering the icons changes what the operator sees for a state.
    model->setStatusIcons({style->standardIcon(QStyle::SP_ArrowUp), style->standardIcon(QStyle::SP_DialogApplyButton),
                           style->standardIcon(QStyle::SP_DialogCancelButton)});
}

void LayOutUploadWindow(QDialog *window, QWidget *notePanel, QLayout *commandRow, QTableView *grid,
                        const std::function<void()> &save)
{
    QPushButton *saveButton = coreui::CommandButton(QStringLiteral("保存(&O)"), "saveButton", window);
    QPushButton *closeButton = coreui::CommandButton(QStringLiteral("退出(&C)"), "closeButton", window);
    QObject::connect(saveButton, &QPushButton::clicked, window, save);
    QObject::connect(closeButton, &QPushButton::clicked, window, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(saveButton);
    bottom->addWidget(closeButton);
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(notePanel);
    layout->addLayout(commandRow);
    // The stretch of 1 gives spare height to the grid while the other parts keep theirs.
    layout->addWidget(grid, 1);
    layout->addLayout(bottom);
}

int CurrentUploadRow(const QTableView *grid)
{
    const QModelIndex current = grid->currentIndex();
    return current.isValid() ? current.row() : (grid->model()->rowCount() > 0 ? 0 : -1);
}

void AskRemoveUploadRow(UploadRowModel *model, int row)
{
    // The -1 that CurrentUploadRow gives for an empty grid ends here, and so does an uploaded row,
    // both without a question.
    if (row < 0 || row >= model->rowCount() || model->row(row).upstatus == 1)
        return;
    if (coreui::ShowDiscardQuestion(QStringLiteral("是否确定删除数据？")))
        model->removeRowAt(row);
}

void AskClearUploadRows(UploadRowModel *model)
{
    if (model->rowCount() == 0)
        return;
    if (coreui::ShowDiscardQuestion(QStringLiteral("是否确定清空数据？")))
        model->removeNotUploaded();
}

void AppendPickedFiles(UploadRowModel *model, const QStringList &files, int ownerKind, QProgressBar *progress)
{
    progress->setRange(0, int(files.size()));
    progress->setValue(0);
    progress->setVisible(true);
    for (const QString &file : files) {
        if (std::optional<AttachmentRow> row = NewFileRow(file, ownerKind))
            model->appendRow(*row);
        // Also advances for a file that was left out, so the bar reaches its end: 5 files with 2
        // refused still count to 5.
        progress->setValue(progress->value() + 1);
    }
    progress->setVisible(false);
}

bool HasRowsToSend(const UploadRowModel *model)
{
    if (model->rowCount() > 0)
        return true;
    coreui::ShowInfo(core::TransText(QStringLiteral("请选择图文！")));
    return false;
}

void StartUploadWorker(QWidget *window, QTableView *grid, UploadRowModel *model, QProgressBar *progress,
                       RowSender send, std::function<void()> rowAccepted, std::function<void()> finished)
{
    // An open cell editor hands its text to the row before the rows are taken.
    if (grid->currentIndex().isValid()) {
        const QModelIndex current = grid->currentIndex();
        // Moving the current cell away makes the view commit and close its editor; the next line
        // puts the operator back on the same cell.
        grid->setCurrentIndex(QModelIndex());
        grid->setCurrentIndex(current);
    }
    // Must follow the commit above, because setData() refuses text once the rows are locked.
    model->setEditable(false);
    // The worker walks this copy but reports by row index into the live model, so rows must keep
    // their places until it has ended.
    const QList<AttachmentRow> rows = model->rows();
    progress->setRange(0, int(rows.size()));
    progress->setValue(0);
    progress->setVisible(true);
    QPointer<QWidget> self = window;
    QPointer<UploadRowModel> rowModel = model;
    QPointer<QProgressBar> bar = progress;
    coreui::StartWorker(window, [self, rowModel, bar, rows, send, rowAccepted,
                                 finished](const coreui::OwnerRef &ref) {
        // The pieces handed to the UI thread refer to the worker's local variables, so they rely
        // on RunOnUiThread returning only after the piece has run.
        coreui::RunOnUiThread(ref, [&] { coreui::WaitWindow::on(self, core::Session().WaitSaveText); });
        // Created inside the worker and used for each row it sends.
        core::HttpClient client;
        UploadLoopCallbacks callbacks;
        callbacks.rowDone = [&](int index, SendOutcome outcome) {
            coreui::RunOnUiThread(ref, [&] {
                // The old state is read from the model on the UI thread; the new one is in place
                // before rowAccepted runs, so that callback sees the row as uploaded.
                rowModel->setUploadStatus(index, StatusAfter(rowModel->row(index).upstatus, outcome));
                if (outcome == SendOutcome::Accepted && rowAccepted)
                    rowAccepted();
            });
        };
        callbacks.stepped = [&](int done) { coreui::RunOnUiThread(ref, [&] { bar->setValue(done); }); };
        const int unreadable =
            RunUploadLoop(rows, [&](const AttachmentRow &row) { return send(client, row); }, callbacks);
        // Runs after a full walk and after an unreadable file alike. Editing is open again and the
        // wait window is off before `finished` is called.
        coreui::RunOnUiThread(ref, [&] {
            bar->setVisible(false);
            rowModel->setEditable(true);
            coreui::WaitWindow::off(self);
            if (finished)
                finished();
            // -1 means the walk reached the end. Otherwise the index points into the copied rows,
            // which gives the path that was tried.
            if (unreadable >= 0)
                coreui::ShowInfo(QStringLiteral("文件读取失败：") + rows.at(unreadable).filepath);
        });
    });
}

} // namespace attachments
