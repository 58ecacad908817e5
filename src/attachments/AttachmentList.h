#pragma once

#include "attachments/AttachmentRecord.h"
#include "coreui/FirstShowDialog.h"

#include <QImage>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;

namespace attachments {

class DownloadProgressPanel;

// "图文管理": the attachments of one product or staff member as thumbnails,
// opened by type (picture viewer, PDF viewer, or a download), added and
// edited through the attachment editor and deleted, each by its right.
class AttachmentList : public coreui::FirstShowDialog
{
    Q_OBJECT
public:
    AttachmentList(int ownerKind, qint64 ownerId, qint64 detailId, QWidget *parent = nullptr);
    // The product or staff member the list is of, by code and name, in the
    // caption: "图文管理 - CP00001 物业管理费".
    void setOwnerName(const QString &owner);

    // The where text of the list (built when the window is first shown).
    const QString &listCondition() const { return m_condition; }
    const QList<AttachmentRow> &rows() const { return m_rows; }
    QListWidget *thumbnails() const { return m_view; }
    bool isLoading() const { return m_loading; }
    // The rows of the checked items, in view order.
    QList<AttachmentRow> checkedRows() const;

public Q_SLOTS:
    void reload();
    void addAttachments();
    void editChecked();
    void deleteChecked();
    void exportSelected();
    void openItem(QListWidgetItem *item);
    void setAllChecked(bool checked);

protected:
    void firstShown() override;

private:
    bool allowed(AttachmentCommand command) const;
    void appendThumbnail(int row, const QImage &picture);
    void updateStatus();
    void download(const AttachmentRow &row);
    void runEditor(int mode, const QString &condition);

    int m_ownerKind;
    qint64 m_ownerId;
    qint64 m_detailId;
    QString m_condition;
    QList<AttachmentRow> m_rows;
    bool m_loading = false;
    QListWidget *m_view;
    DownloadProgressPanel *m_progress;
    QLabel *m_countLabel;
    QLabel *m_currentLabel;
};

// Registers the attachment windows with the registry of factories, so that
// OpenPicFiles and the "图文管理" buttons open the list, and the picture
// import for the main window's command.
void RegisterAttachmentWindows();

// The picture of a document's item in the list: its type's icon from the
// program folder's Filetype folder (".pdf.png", ".docx.png"; ".ini" shows
// ".txt.png"), else ".new.png"; null when neither exists.
QImage FileTypeIcon(const QString &filetype);

} // namespace attachments
