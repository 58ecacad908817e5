/*
 * Shows a live camera picture, collects still frames in a strip and writes them out as JPEG files.
 * Frames reach showFrame through the source's frameArrived signal; takeSnapshot copies the current
 * one into m_snapshots and adds its thumbnail to m_strip. Row i of the strip and index i of
 * m_snapshots must stay the same picture, since deleting goes by row and saving by list order.
 * CaptureCameraPictures runs the window and hands back the written paths, and
 * RemoveSentCameraPictures deletes such files once their rows are marked as sent.
 */
#include "attachments/CameraWindow.h"

#include "attachments/CameraSource.h"

#include "core/ClientSession.h"
#include "core/TransText.h"
#include "core/WritableFolder.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WindowHelpers.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QFormLayout>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace attachments {

CameraWindow::CameraWindow(QWidget *parent) : QDialog(parent), m_source(CameraSource::create())
{
    setObjectName(QStringLiteral("CameraWindow"));
    setWindowTitle(QStringLiteral("图像采集"));
    setMinimumSize(620, 400);

    m_strip = new QListWidget(this);
    m_strip->setObjectName(QStringLiteral("snapshotStrip"));
    m_strip->setViewMode(QListView::IconMode);
    m_strip->setIconSize(QSize(256, 256));
    m_strip->setFlow(QListView::TopToBottom);
    m_strip->setFixedWidth(290);
    m_strip->setToolTip(QStringLiteral("双击删除"));
    // Static movement keeps the icons from being dragged, so the strip order cannot drift away
    // from m_snapshots.
    m_strip->setMovement(QListView::Static);
    connect(m_strip, &QListWidget::itemDoubleClicked, this, &CameraWindow::dropSelectedSnapshot);

    m_view = new QGraphicsView(this);
    m_view->setObjectName(QStringLiteral("cameraView"));
    m_view->setScene(new QGraphicsScene(m_view));
    // One pixmap item serves the whole life of the window: showFrame swaps its pixmap instead of
    // adding an item per frame. The scene owns it.
    m_picture = m_view->scene()->addPixmap(QPixmap());

    m_cameras = new QComboBox(this);
    m_cameras->setObjectName(QStringLiteral("cameraList"));
    m_instance = new QLineEdit(QStringLiteral("0"), this);
    m_formats = new QComboBox(this);
    m_formats->setObjectName(QStringLiteral("formatList"));
    m_videoSources = new QComboBox(this);
    m_videoSources->setObjectName(QStringLiteral("videoSourceList"));
    m_startButton = new QPushButton(QStringLiteral("1、开启摄像头"), this);
    m_startButton->setObjectName(QStringLiteral("startButton"));
    m_startButton->setCheckable(true);
    auto *snapshot = new QPushButton(QStringLiteral("2、截图"), this);
    snapshot->setObjectName(QStringLiteral("snapshotButton"));
    connect(m_startButton, &QPushButton::toggled, this, &CameraWindow::toggleCamera);
    connect(snapshot, &QPushButton::clicked, this, &CameraWindow::takeSnapshot);
    auto *settings = new QGroupBox(QStringLiteral("摄像头设置"), this);
    auto *form = new QFormLayout(settings);
    auto *cameraRow = new QHBoxLayout;
    cameraRow->addWidget(m_cameras, 1);
    cameraRow->addWidget(m_instance);
    m_instance->setFixedWidth(40);
    form->addRow(QStringLiteral("摄像头"), cameraRow);
    form->addRow(QStringLiteral("格式"), m_formats);
    form->addRow(QStringLiteral("视频源"), m_videoSources);
    form->addRow(m_startButton);
    form->addRow(snapshot);

    m_zoom = new QSlider(Qt::Horizontal, this);
    m_zoom->setObjectName(QStringLiteral("zoomSlider"));
    m_zoom->setRange(1, 3000);
    m_zoom->setTickInterval(100);
    m_zoom->setTickPosition(QSlider::TicksBelow);
    m_zoom->setValue(100);
    m_zoomLabel = new QLabel(QStringLiteral("Zoom (100%)"), this);
    m_zoomLabel->setObjectName(QStringLiteral("zoomLabel"));
    // Connected after setValue(100), so the slot does not run here; the label text and the
    // unscaled view already stand for 100%.
    connect(m_zoom, &QSlider::valueChanged, this, &CameraWindow::setZoomPercent);
    auto *save = new QPushButton(QStringLiteral("3、保存"), this);
    save->setObjectName(QStringLiteral("saveButton"));
    auto *close = new QPushButton(QStringLiteral("退出"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(save, &QPushButton::clicked, this, &CameraWindow::saveSnapshots);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // In a QDialog, Enter in a field such as m_instance would press an auto-default button.
    for (QPushButton *b : {m_startButton, snapshot, save, close})
        b->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    top->addWidget(m_zoom, 1);
    top->addWidget(m_zoomLabel);
    top->addWidget(save);
    top->addWidget(close);
    auto *middle = new QHBoxLayout;
    middle->addWidget(m_strip);
    middle->addWidget(m_view, 1);
    middle->addWidget(settings);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);

    m_cameras->addItems(m_source->deviceNames());
    connect(m_cameras, &QComboBox::currentIndexChanged, this, &CameraWindow::fillFormats);
    connect(m_source.get(), &CameraSource::frameArrived, this, &CameraWindow::showFrame);
    // The cameras were added before the signal was connected, so the first selection did not reach
    // fillFormats and needs this call.
    fillFormats();
    coreui::SizeFormToWorkArea(this);
}

CameraWindow::~CameraWindow()
{
    // The camera stops while the widgets that showFrame draws on still exist.
    if (m_source)
        m_source->stop();
}

QString CameraWindow::cameraFolder()
{
    return core::WritableAppPath(QStringLiteral("MyCamera"));
}

int CameraWindow::snapshotCount() const
{
    return int(m_snapshots.size());
}

void CameraWindow::fillFormats()
{
    m_formats->clear();
    m_videoSources->clear();
    const int device = m_cameras->currentIndex();
    if (device < 0)
        return;
    // The size travels as item data, so toggleCamera reads it back without parsing the text: 640
    // by 480 is shown as 640x480.
    for (const QSize &size : m_source->formats(device))
        m_formats->addItem(QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height()), size);
    // The video input of a device has no counterpart here: one entry.
    m_videoSources->addItem(QStringLiteral("默认"));
    m_videoSources->setCurrentIndex(0);
}

void CameraWindow::toggleCamera(bool on)
{
    if (!on) {
        m_source->stop();
        return;
    }
    if (m_cameras->currentIndex() < 0) {
        coreui::ShowInfo(core::TransText(QStringLiteral("未找到摄像头！")));
        // Unchecking emits toggled(false), which would come back into this method and call stop
        // for a camera that was not started. The blocker holds until the return.
        const QSignalBlocker block(m_startButton);
        m_startButton->setChecked(false);
        return;
    }
    // With an empty format list currentData is an invalid variant, and start receives an invalid
    // QSize.
    if (!m_source->start(m_cameras->currentIndex(), m_formats->currentData().toSize())) {
        coreui::ShowInfo(core::TransText(QStringLiteral("摄像头无法打开！")));
        const QSignalBlocker block(m_startButton);
        m_startButton->setChecked(false);
    }
}

void CameraWindow::showFrame(const QImage &frame)
{
    m_picture->setPixmap(QPixmap::fromImage(frame));
    // The scene rectangle follows the frame, so the scroll range fits again after a change of
    // picture size.
    m_view->scene()->setSceneRect(m_picture->boundingRect());
}

void CameraWindow::takeSnapshot()
{
    if (m_snapshots.size() >= kMaxSnapshots) {
        coreui::ShowInfo(core::TransText(QStringLiteral("不能超过100张图像！")));
        return;
    }
    // Without a running camera there is no frame to take.
    const QImage frame = m_source->isRunning() ? m_source->currentFrame() : QImage();
    if (frame.isNull())
        return;
    showFrame(frame);
    m_snapshots.append(frame);
    // The thumbnail keeps its proportions: a 640 x 480 frame becomes a 256 x 192 icon, while
    // m_snapshots holds the full picture. The last number of the caption is the bits per pixel.
    auto *item = new QListWidgetItem(QIcon(QPixmap::fromImage(frame.scaled(256, 256, Qt::KeepAspectRatio))),
                                     QString::number(frame.width()) + QStringLiteral(" x ") +
                                         QString::number(frame.height()) + QStringLiteral(" x ") +
                                         QString::number(frame.depth()));
    m_strip->addItem(item);
}

void CameraWindow::dropSelectedSnapshot()
{
    const int row = m_strip->currentRow();
    if (row < 0 || row >= m_snapshots.size())
        return;
    // takeItem hands the item to the caller, so it is deleted here; the same index then leaves
    // m_snapshots to keep both lists in step.
    delete m_strip->takeItem(row);
    m_snapshots.removeAt(row);
}

void CameraWindow::saveSnapshots()
{
    if (m_snapshots.isEmpty()) {
        coreui::ShowInfo(core::TransText(QStringLiteral("当前无图像！")));
        return;
    }
    const QString folder = cameraFolder();
    QDir().mkpath(folder);
    m_captured.clear();
    for (const QImage &image : std::as_const(m_snapshots)) {
        const QString path = QDir(folder).filePath(core::NewGuidText() + QStringLiteral(".jpg"));
        if (image.save(path, "JPEG"))
            m_captured << path;
    }
    // Tells this ending from a plain close. m_captured lists just the files that could be written,
    // so it may be shorter than m_snapshots.
    m_saved = true;
    accept();
}

void CameraWindow::setZoomPercent(int percent)
{
    // scale multiplies the present transform, so it is reset first: 200 followed by 150 gives 1.5,
    // not 3. The 15 digits in the label round off binary noise, so 110 reads as 110%.
    m_view->resetTransform();
    m_view->scale(percent / 100.0, percent / 100.0);
    m_zoomLabel->setText(QStringLiteral("Zoom (") + QString::number(m_view->transform().m11() * 100, 'g', 15) +
                         QStringLiteral("%)"));
}

QStringList CaptureCameraPictures(QWidget *parent)
{
    CameraWindow window(parent);
    window.exec();
    return window.wasSaved() ? window.capturedFiles() : QStringList();
}

void RemoveSentCameraPictures(const QList<AttachmentRow> &rows)
{
    const QString folder = QDir::cleanPath(QFileInfo(CameraWindow::cameraFolder()).absoluteFilePath());
    // Both sets are filled before anything is deleted, because a waiting row may come after a sent
    // one that names the same file; that file then stays.
    QSet<QString> pending, sent;
    for (const AttachmentRow &row : rows) {
        if (row.filepath.isEmpty())
            continue;
        const QFileInfo file(row.filepath);
        // The direct parent folder is compared, so a file in a subfolder of the camera folder is
        // left alone.
        if (QDir::cleanPath(file.absolutePath()) != folder)
            continue;
        (row.upstatus == 1 ? sent : pending).insert(file.absoluteFilePath());
    }
    for (const QString &path : std::as_const(sent))
        if (!pending.contains(path))
            QFile::remove(path);
}

} // namespace attachments
