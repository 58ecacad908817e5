#pragma once

#include "attachments/AttachmentRecord.h"
#include "coreui/FirstShowDialog.h"

#include <QImage>

#include <array>
#include <atomic>
#include <memory>

class QGraphicsPixmapItem;
class QGraphicsTextItem;
class QGraphicsView;
class QLabel;
class QPushButton;
class QTextEdit;

namespace attachments {

class DownloadProgressPanel;

// "原始图片": one picture of an owner at full size, downloaded in four ranges
// at once, with the other pictures of the list a key or button away; zoom,
// rotation, export by right and the attachment's details.
class PictureViewer : public coreui::FirstShowDialog
{
    Q_OBJECT
public:
    // rows: the attachment list's rows; only pictures (and .PSD files) are
    // paged through. Starts on the row of picfileid.
    PictureViewer(int ownerKind, const QList<AttachmentRow> &rows, qint64 picfileid, QWidget *parent = nullptr);
    ~PictureViewer() override;

    int pictureCount() const { return int(m_rows.size()); }
    int pictureNo() const { return m_index + 1; }
    bool isIdle() const { return m_idle; }
    // The picture shown (rotated as shown); null while none is.
    const QImage &shownImage() const { return m_image; }

public Q_SLOTS:
    void showFirst();
    void showPrevious();
    void showNext();
    void showLast();
    void rotateBy(int degrees);
    void exportPicture();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void firstShown() override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void moveTo(int index);
    void updateNavigation();
    void startDownload();
    void showRangeProgress(int range, qint64 received);
    void finishDownload(const QImage &image, bool complete);
    void showImage();
    void fitPicture();

    int m_ownerKind;
    QList<AttachmentRow> m_rows;
    int m_index = -1;
    bool m_idle = true;
    std::shared_ptr<std::atomic<bool>> m_aborted;
    std::array<qint64, 4> m_rangeReceived{};
    QImage m_image;
    QPushButton *m_first;
    QPushButton *m_previous;
    QPushButton *m_next;
    QPushButton *m_last;
    QGraphicsView *m_view;
    QGraphicsPixmapItem *m_picture;
    QGraphicsTextItem *m_failure;
    QTextEdit *m_details;
    DownloadProgressPanel *m_progress;
    QLabel *m_countLabel;
    QLabel *m_positionLabel;
};

} // namespace attachments
