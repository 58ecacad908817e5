#pragma once

#include "attachments/AttachmentRequests.h"
#include "coreui/FirstShowDialog.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace attachments {

class UploadRowModel;

// "编辑图文": several attachments of one owner prepared and sent at once. Mode
// 0 adds files from disk or the camera; mode 1 edits the name, remark and
// marks of attachments that exist (read by the load condition). The opener
// reads wasSaved() after the modal run and reloads its list.
class AttachmentEditor : public coreui::FirstShowDialog
{
    Q_OBJECT
public:
    enum Mode { AddMode = 0, EditMode = 1 };

    AttachmentEditor(const AttachmentOwner &owner, Mode mode, const QString &loadCondition,
                     QWidget *parent = nullptr);

    bool wasSaved() const { return m_saved; }
    UploadRowModel *rowModel() const { return m_model; }
    // True while the row read or an upload runs.
    bool isBusy() const { return m_busy; }

public Q_SLOTS:
    void pickFiles();
    void captureFromCamera();
    void copyCurrentRow();
    void deleteCurrentRow();
    void clearRows();
    void saveRows();

    // Closing removes the camera pictures the server now holds.
    void done(int result) override;

protected:
    void firstShown() override;

private:
    void loadRows();
    int currentRow() const;
    void appendFileRow(const QString &path, bool fromCamera);

    AttachmentOwner m_owner;
    Mode m_mode;
    QString m_loadCondition;
    bool m_saved = false;
    bool m_busy = false;
    UploadRowModel *m_model;
    QLabel *m_note;
    QProgressBar *m_progress;
    QTableView *m_grid;
    QList<QPushButton *> m_rowButtons;
};

} // namespace attachments
