/*
 * Pages through the pictures of an attachment list, one at a time: each move starts a background
 * download, whose decoded result is fitted into the view and kept as the image that rotation and
 * export work on. Paging by button or by left and right arrow ends in moveTo, which does nothing
 * until the running download has reported back through finishDownload. The worker reaches the
 * widgets only through calls handed to the UI thread. One shared flag, set on closing or
 * destruction and never cleared, stops the transfers and has late results dropped.
 */
#include "attachments/PictureViewer.h"

#include "attachments/DownloadPanels.h"
#include "attachments/RangedDownload.h"

#include "core/Rights.h"
#include "core/TransText.h"
#include "coreui/FileDialogs.h"
#include "coreui/HandOff.h"
#include "coreui/WindowHelpers.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace attachments {

namespace {
// The view: the wheel zooms under the mouse, dragging scrolls, a click that
// did not drag zooms in.
class PictureView : public QGraphicsView
{
public:
    using QGraphicsView::QGraphicsView;

protected:
    // The base class is not called, so the wheel never scrolls. The two factors are reciprocal
    // (1.25 * 0.8 = 1): a step up and a step down restore the scale.
    void wheelEvent(QWheelEvent *event) override
    {
        const double factor = event->angleDelta().y() > 0 ? 1.25 : 0.8;
        scale(factor, factor);
        event->accept();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressedAt = event->position().toPoint();
        QGraphicsView::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The base class ends its hand drag first, before the scale changes under it.
        QGraphicsView::mouseReleaseEvent(event);
        // Distance is |dx| + |dy| from the press: a shake of (1,1) gives 2 and still zooms, (2,1)
        // gives 3 and counts as a drag.
        if (event->button() == Qt::LeftButton && (event->position().toPoint() - m_pressedAt).manhattanLength() < 3)
            scale(1.25, 1.25);
    }

private:
    QPoint m_pressedAt;
};

// Big photographs pass Qt's default allocation limit for one picture.
void RaiseImageAllocationLimit()
{
    // The limit is in megabytes and holds for the whole process. 0 means no limit, so it is left
    // alone rather than lowered to 1024. A picture of 20000 x 10000 pixels at 4 bytes each needs
    // about 763 MB and passes.
    if (QImageReader::allocationLimit() > 0 && QImageReader::allocationLimit() < 1024)
        QImageReader::setAllocationLimit(1024);
}
} // namespace

PictureViewer::PictureViewer(int ownerKind, const QList<AttachmentRow> &rows, qint64 picfileid, QWidget *parent)
    : coreui::FirstShowDialog(parent), m_ownerKind(ownerKind), m_aborted(std::make_shared<std::atomic<bool>>(false))
{
    setObjectName(QStringLiteral("PictureViewer"));
    setWindowTitle(QStringLiteral("原始图片"));
    RaiseImageAllocationLimit();
    for (const AttachmentRow &row : rows)
        if (row.opensAsPicture())
            m_rows.append(row);
    // The index counts in m_rows, not in the list passed in. It is -1 without pictures, and the
    // first picture stands in when picfileid is not among them.
    m_index = m_rows.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).picfileid == picfileid)
            m_index = i;

    auto *toolbar = new QToolBar(this);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const auto button = [&](const char *name, const QString &text, QStyle::StandardPixmap icon) {
        QPushButton *b = AddToolbarButton(toolbar, name, text, icon);
        // A click on a button leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    m_first = button("firstButton", QStringLiteral("首张(&F)"), QStyle::SP_MediaSkipBackward);
    m_previous = button("previousButton", QStringLiteral("上一张(&P)"), QStyle::SP_MediaSeekBackward);
    m_next = button("nextButton", QStringLiteral("下一张(&N)"), QStyle::SP_MediaSeekForward);
    m_last = button("lastButton", QStringLiteral("尾张(&E)"), QStyle::SP_MediaSkipForward);
    toolbar->addSeparator();
    QPushButton *exportButton = button("exportButton", QStringLiteral("导出"), QStyle::SP_DialogSaveButton);
    QPushButton *close = button("closeButton", QStringLiteral("    退出    "), QStyle::SP_DialogCloseButton);
    connect(m_first, &QPushButton::clicked, this, &PictureViewer::showFirst);
    connect(m_previous, &QPushButton::clicked, this, &PictureViewer::showPrevious);
    connect(m_next, &QPushButton::clicked, this, &PictureViewer::showNext);
    connect(m_last, &QPushButton::clicked, this, &PictureViewer::showLast);
    connect(exportButton, &QPushButton::clicked, this, &PictureViewer::exportPicture);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    m_details = NewAttachmentDetailsPanel(this);
    m_view = new PictureView(this);
    m_view->setObjectName(QStringLiteral("pictureView"));
    // setScene does not take ownership; the view as parent is what deletes the scene.
    m_view->setScene(new QGraphicsScene(m_view));
    m_view->setDragMode(QGraphicsView::ScrollHandDrag);
    m_view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    m_view->setBackgroundBrush(palette().window());
    // The pixmap and text items are made once and reused: later code swaps the pixmap and toggles
    // the text's visibility.
    m_picture = m_view->scene()->addPixmap(QPixmap());
    m_picture->setTransformationMode(Qt::SmoothTransformation);
    m_failure = m_view->scene()->addText(QStringLiteral("加载失败"));
    m_failure->setVisible(false);

    m_progress = new DownloadProgressPanel(this);
    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("countLabel"));
    m_positionLabel = new QLabel(this);
    m_positionLabel->setObjectName(QStringLiteral("positionLabel"));
    m_countLabel->setFixedWidth(105);
    m_positionLabel->setFixedWidth(105);
    auto *status = new QStatusBar(this);
    status->addWidget(m_progress);
    status->addPermanentWidget(m_countLabel);
    status->addPermanentWidget(m_positionLabel);

    LayOutViewer(this, toolbar, m_details, m_view, status);
    // The arrows reach the window whichever control has the focus.
    qApp->installEventFilter(this);
    coreui::SizeFormToWorkArea(this);
    coreui::EnsureMinFormSize(this);
}

PictureViewer::~PictureViewer()
{
    // Also covers a window destroyed without a close event. The worker holds its own share of the
    // flag, so it can still read it after this object is gone.
    m_aborted->store(true);
    qApp->removeEventFilter(this);
}

void PictureViewer::firstShown()
{
    // The first download waits until the window is shown. With no pictures the index is -1, which
    // moveTo turns away.
    moveTo(m_index);
}

void PictureViewer::closeEvent(QCloseEvent *event)
{
    // Every transfer stops at its next piece; nothing more reaches this window.
    m_aborted->store(true);
    // With the image null, rotation and export do nothing from here on; finishDownload sees the
    // flag and does not put a picture back.
    m_picture->setPixmap(QPixmap());
    m_image = QImage();
    QDialog::closeEvent(event);
}

bool PictureViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && isActiveWindow()) {
        // The filter sits on the application and sees keys for other objects too, among them the
        // native window object, which is no QWidget and falls through here. Only widgets of this
        // window are handled.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == this) {
            auto *key = static_cast<QKeyEvent *>(event);
            switch (key->key()) {
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Up:
            case Qt::Key_Down:
                keyPressEvent(key);
                // Consumed, so the focused view or details text does not scroll as well.
                return true;
            default:
                break;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PictureViewer::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        if (m_previous->isEnabled())
            showPrevious();
        return;
    case Qt::Key_Right:
        if (m_next->isEnabled())
            showNext();
        return;
    case Qt::Key_Up:
        rotateBy(-90);
        return;
    case Qt::Key_Down:
        rotateBy(90);
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void PictureViewer::showFirst()
{
    moveTo(0);
}

void PictureViewer::showPrevious()
{
    moveTo(m_index - 1);
}

void PictureViewer::showNext()
{
    moveTo(m_index + 1);
}

void PictureViewer::showLast()
{
    moveTo(int(m_rows.size()) - 1);
}

void PictureViewer::moveTo(int index)
{
    // One download at a time: the next picture waits for the current one.
    if (!m_idle || index < 0 || index >= m_rows.size())
        return;
    // Reached only for an accepted move, so the index, labels and buttons always change together
    // with the download that follows.
    m_index = index;
    m_countLabel->setText(core::TransText(QStringLiteral("总张数：")) + QString::number(pictureCount()));
    m_positionLabel->setText(core::TransText(QStringLiteral("当前张：")) + QString::number(pictureNo()));
    updateNavigation();
    startDownload();
}

void PictureViewer::updateNavigation()
{
    // pictureNo is 1-based: with 3 pictures at index 2, no is 3, so next and last go grey while
    // first and previous stay usable.
    const int count = pictureCount(), no = pictureNo();
    const bool several = count > 1;
    m_first->setEnabled(several && no > 1);
    m_previous->setEnabled(several && no > 1);
    m_next->setEnabled(several && no < count);
    m_last->setEnabled(several && no < count);
}

void PictureViewer::startDownload()
{
    // Closes moveTo to further moves until finishDownload sets it again.
    m_idle = false;
    m_rangeReceived.fill(0);
    m_details->clear();
    // The previous picture goes at once: a failed download never leaves it
    // beside the new details.
    m_image = QImage();
    m_picture->setPixmap(QPixmap());
    m_failure->setVisible(false);
    m_progress->start(0);
    const QString fileUid = m_rows.at(m_index).filename;
    // The owner kind follows the row being shown, not the constructor's argument; exportPicture
    // picks the right to check from it.
    m_ownerKind = m_rows.at(m_index).referbilltype;
    // A copy of the shared pointer, so the worker's flag does not depend on the window's lifetime.
    const auto aborted = m_aborted;
    QPointer<PictureViewer> self = this;
    coreui::StartWorker(this, [self, aborted, fileUid](const coreui::OwnerRef &ref) {
        RangedDownloadCallbacks callbacks;
        callbacks.sized = [&](qint64 size) {
            coreui::RunOnUiThread(ref, [&] { self->m_progress->setExpected(size); });
        };
        // Progress never waits for the UI thread: a closing window must not
        // hold the transfers that it is stopping.
        callbacks.progress = [self](int range, qint64 received) {
            // Queued to the application object, so the call runs on the UI thread even if the
            // window has gone by then; the QPointer is tested there, where widgets are deleted.
            QMetaObject::invokeMethod(
                qApp, [self, range, received] { if (self) self->showRangeProgress(range, received); },
                Qt::QueuedConnection);
        };
        const RangedDownloadResult result = RunRangedDownload(fileUid, aborted, callbacks);
        // Stays null when the download is incomplete, aborted or not decodable. Decoding into a
        // QImage is allowed off the UI thread; the QPixmap is made later, in showImage.
        QImage image;
        if (result.complete && !aborted->load()) {
            QBuffer buffer;
            buffer.setData(result.bytes);
            buffer.open(QIODevice::ReadOnly);
            // The buffer carries no file name, so the reader finds the format from the content.
            QImageReader reader(&buffer);
            image = reader.read();
        }
        const bool complete = result.complete;
        coreui::RunOnUiThread(ref, [&] { self->finishDownload(image, complete); });
    });
}

void PictureViewer::showRangeProgress(int range, qint64 received)
{
    // Queued reports can arrive after the download has ended or the window has closed; they are
    // dropped here.
    if (m_idle || m_aborted->load() || range < 0 || range >= int(m_rangeReceived.size()))
        return;
    // Each report is a range's running total, so it replaces the old value: with 100, 50, 0 and 0
    // stored, a report of 120 for range 0 makes the sum 170, not 270. When the download falls back
    // to its second way, the ranges count from the start again.
    m_rangeReceived[size_t(range)] = received;
    qint64 total = 0;
    for (qint64 r : m_rangeReceived)
        total += r;
    m_progress->setReceived(total);
}

void PictureViewer::finishDownload(const QImage &image, bool complete)
{
    // Set before the abort test, so isIdle turns true for an aborted download too.
    m_idle = true;
    m_progress->finish();
    if (m_aborted->load())
        return;
    m_image = image;
    showImage();
    // A failed download says so in the view instead of showing a broken picture.
    m_failure->setVisible(!complete || image.isNull());
    if (m_index >= 0)
        ShowAttachmentDetails(m_details, m_rows.at(m_index), QStringLiteral("图片名称："));
}

void PictureViewer::showImage()
{
    m_picture->setPixmap(QPixmap::fromImage(m_image));
    fitPicture();
}

void PictureViewer::fitPicture()
{
    // Drops the user's zoom and the previous fit. It comes before the null test so that the
    // failure text appears at its natural size.
    m_view->resetTransform();
    if (m_image.isNull())
        return;
    // Set explicitly because a scene's automatic rectangle only grows and would keep the extent of
    // a larger earlier picture.
    m_view->scene()->setSceneRect(m_picture->boundingRect());
    // Fitted into the view, small pictures enlarged too.
    m_view->fitInView(m_picture, Qt::KeepAspectRatio);
}

void PictureViewer::rotateBy(int degrees)
{
    if (m_image.isNull())
        return;
    // The image itself is turned, so turns add up and an export saves what is shown: 4000 x 3000
    // becomes 3000 x 4000 after 90 degrees. Showing it again refits it, which discards any zoom.
    m_image = m_image.transformed(QTransform().rotate(degrees));
    showImage();
}

void PictureViewer::exportPicture()
{
    const bool product = m_ownerKind == ProductOwner;
    // Only product and staff pictures have an export right to ask for; for other owners the button
    // does nothing.
    if (m_ownerKind != ProductOwner && m_ownerKind != StaffOwner)
        return;
    if (!coreui::HasRightOrTell(product ? QStringLiteral("0101010") : QStringLiteral("0100410"),
                                product ? QStringLiteral("产品图文") : QStringLiteral("员工图文"),
                                QStringLiteral("导出")))
        return;
    if (m_image.isNull())
        return;
    QStringList filters;
    // Each format the installed plugins can write becomes one filter, for example "PNG (*.png)".
    for (const QByteArray &format : QImageWriter::supportedImageFormats())
        filters << QString::fromLatin1(format).toUpper() + QStringLiteral(" (*.") + QString::fromLatin1(format) +
                       QLatin1Char(')');
    int filter = 0;
    const QString name = coreui::AskSaveFileName(this, QString(), filters, QString(), &filter);
    if (!name.isEmpty())
        m_image.save(name);
}

} // namespace attachments
