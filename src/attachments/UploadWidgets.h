#pragma once

#include "attachments/UploadRowModel.h"

#include <QStringList>

#include <functional>

class QDialog;
class QLabel;
class QLayout;
class QProgressBar;
class QPushButton;
class QTableView;
class QWidget;

namespace core {
class HttpClient;
}

namespace attachments {

// The pieces the upload windows (the attachment editor, the picture import)
// share: the white note panel, the grid of rows, the row commands and the
// upload worker.

// A white panel with a bold note on the left and `right` (an indicator, a
// progress bar) on its right.
QWidget *MakeUploadNotePanel(QWidget *parent, QLabel *note, const QList<QWidget *> &right);
// The grid of upload rows: whole rows selected, row numbers 35 pixels wide,
// the column widths of the rows.
QTableView *MakeUploadGrid(QWidget *parent, UploadRowModel *model, const QString &objectName);
// The status icons of the states 0, 1 and 2.
void SetUploadStatusIcons(UploadRowModel *model, const QWidget *window);

// Lays the window out: the note panel, the command row, the grid and, at the
// bottom right, "保存(&O)" (runs `save`) and "退出(&C)" (closes).
void LayOutUploadWindow(QDialog *window, QWidget *notePanel, QLayout *commandRow, QTableView *grid,
                        const std::function<void()> &save);

// The current row of a grid; the first one when none is current, -1 when empty.
int CurrentUploadRow(const QTableView *grid);
// "删除": the row, when it is not uploaded, after the question.
void AskRemoveUploadRow(UploadRowModel *model, int row);
// "清空": every row not uploaded, after the question.
void AskClearUploadRows(UploadRowModel *model);
// Files picked from disk become rows of the owner kind; missing and too large
// ones are left out without a message. The bar follows the files.
void AppendPickedFiles(UploadRowModel *model, const QStringList &files, int ownerKind, QProgressBar *progress);

// "请选择图文！" when there is no row to send; true when there are rows.
bool HasRowsToSend(const UploadRowModel *model);

// Sends the rows of the window's model in a worker: the wait window, the bar
// from 0 to the number of rows, each row's new state as it comes. The model is
// not editable meanwhile. A pending edit of the grid is posted first. A file
// that cannot be read ends the walk, and the operator is told which.
// `rowAccepted` and `finished` run on the UI thread.
using RowSender = std::function<SendOutcome(core::HttpClient &client, const AttachmentRow &row)>;
void StartUploadWorker(QWidget *window, QTableView *grid, UploadRowModel *model, QProgressBar *progress,
                       RowSender send, std::function<void()> rowAccepted, std::function<void()> finished);

} // namespace attachments
